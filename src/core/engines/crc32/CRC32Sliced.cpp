#include <array>
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Kernels.h"

namespace orlinde {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

// tables[k][b] is the register change of byte b followed by k zero bytes. Sixteen bytes then
// cost sixteen independent lookups instead of a chain of sixteen dependent ones.
constexpr Tables makeTables() noexcept {
    Tables tables{};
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

constexpr Tables tables = makeTables();

// Little-endian whatever the host; compilers turn this into one load.
inline std::uint32_t load32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::uint32_t crc32UpdateSliced(std::uint32_t crc, const std::uint8_t* data,
                                std::size_t size) noexcept {
    const auto& t = tables;
    for (; size >= 16; data += 16, size -= 16) {
        const std::uint32_t a = load32(data) ^ crc;
        const std::uint32_t b = load32(data + 4);
        const std::uint32_t c = load32(data + 8);
        const std::uint32_t d = load32(data + 12);
        crc = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^
              t[12][a >> 24] ^ t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^
              t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^ t[7][c & 0xFFu] ^ t[6][(c >> 8) & 0xFFu] ^
              t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^ t[3][d & 0xFFu] ^ t[2][(d >> 8) & 0xFFu] ^
              t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
    }
    for (; size > 0; ++data, --size) {
        crc = t[0][(crc ^ *data) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

}  // namespace orlinde
