#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orlinde {

// crc32Tables[k][b] is the register change of byte b followed by k zero bytes, for the
// reflected polynomial 0xEDB88320. The first table alone serves a byte at a time; all sixteen
// let sixteen bytes cost sixteen independent lookups instead of a chain of dependent ones.
// Built at compile time, so they exist before the first update and no thread ever sees them
// half built.
using CRC32Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CRC32Tables makeCRC32Tables() noexcept {
    CRC32Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t r = n;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1u) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        tables[0][n] = r;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    }
    return tables;
}

inline constexpr CRC32Tables crc32Tables = makeCRC32Tables();

}  // namespace orlinde
