/*
 * Checks hex encoding at the nibble extremes: 0x0F gives "0f", 0xA0 gives "a0", and empty input
 * gives empty text.
 */
#include <array>

#include <gtest/gtest.h>

#include "HexEncoder.h"

namespace orlinde {
namespace {

TEST(HexEncoder, TwoLowercaseDigitsPerByteHighNibbleFirst) {
    const std::array<std::uint8_t, 4> bytes = {0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(HexEncoder::string(bytes), "000fa0ff");
    EXPECT_EQ(HexEncoder::string({}), "");
}

}  // namespace
}  // namespace orlinde
