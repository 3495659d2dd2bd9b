/*
 * Advances the register sixteen bytes a step through independent table lookups, then takes the
 * last zero to fifteen bytes singly.
 */
#include <cstddef>
#include <cstdint>

#include "engines/crc32/CRC32Kernels.h"
#include "engines/crc32/CRC32Tables.h"

namespace orlinde {
namespace {

// Little-endian whatever the host; compilers turn this into one load.
inline std::uint32_t load32(const std::uint8_t* p) noexcept {
    // Widened before the shift, as a byte promoted to int could reach the sign bit.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::uint32_t crc32UpdateSliced(std::uint32_t crc, const std::uint8_t* data,
                                std::size_t size) noexcept {
    const CRC32Tables& t = crc32Tables;
    for (; size >= 16; data += 16, size -= 16) {
        // The 32-bit register overlaps just the first four bytes.
        const std::uint32_t a = load32(data) ^ crc;
        const std::uint32_t b = load32(data + 4);
        const std::uint32_t c = load32(data + 8);
        const std::uint32_t d = load32(data + 12);
        // The table number is how many bytes of the block follow: data[0] has fifteen behind it
        // and uses t[15], data[15] uses t[0].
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
