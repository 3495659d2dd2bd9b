#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "LocationIndex.h"

namespace orlinde {
namespace {

// The index against a std::set over a list that grows through many rebuilds, with every
// location offered again at once and later, then rows removed from the middle.
TEST(LocationIndex, AgreesWithASetThroughGrowthAndRemovals) {
    std::vector<FileLocation> rows;
    const auto locationAt = [&rows](std::size_t row) -> const FileLocation& { return rows[row]; };
    LocationIndex index;
    std::set<std::string> oracle;
    const auto offer = [&](const std::string& text) {
        const FileLocation location{std::string_view(text)};
        const bool added = index.insert(location, locationAt);
        EXPECT_EQ(added, oracle.insert(text).second) << text;
        if (added) {
            rows.push_back(location);
        }
    };
    for (int i = 0; i < 5000; ++i) {
        offer("/data/" + std::to_string(i % 97) + "/file-" + std::to_string(i));
        offer("/data/" + std::to_string(i % 97) + "/file-" + std::to_string(i));
        offer("/data/" + std::to_string(i / 2 % 97) + "/file-" + std::to_string(i / 2));
    }
    EXPECT_EQ(index.size(), 5000u);

    // Every other row of the first thousand goes; the rows after each move up.
    for (int i = 999; i >= 0; i -= 2) {
        oracle.erase(std::string(rows[static_cast<std::size_t>(i)].native()));
        rows.erase(rows.begin() + i);
    }
    index.rebuild(rows.size(), locationAt);
    EXPECT_EQ(index.size(), 4500u);
    for (int i = 0; i < 1000; ++i) {
        offer("/data/" + std::to_string(i % 97) + "/file-" + std::to_string(i));
    }
    EXPECT_EQ(index.size(), 5000u);

    index.clear();
    rows.clear();
    oracle.clear();
    offer("/data/0/file-0");
    EXPECT_EQ(index.size(), 1u);
}

// Room made ahead is enough: reserving then inserting as many keeps every row findable.
TEST(LocationIndex, ReservedRoomHoldsAsManyRows) {
    std::vector<FileLocation> rows;
    const auto locationAt = [&rows](std::size_t row) -> const FileLocation& { return rows[row]; };
    LocationIndex index;
    index.reserve(1000, locationAt);
    for (int i = 0; i < 1000; ++i) {
        rows.emplace_back(std::string_view("/r/" + std::to_string(i)));
        ASSERT_TRUE(index.insert(rows.back(), locationAt));
    }
    for (const FileLocation& row : rows) {
        EXPECT_FALSE(index.insert(row, locationAt));
    }
}

}  // namespace
}  // namespace orlinde
