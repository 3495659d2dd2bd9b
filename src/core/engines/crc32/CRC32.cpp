#include "engines/crc32/CRC32.h"

#include <array>
#include <cstdio>
#include <string>

#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

// The byte-at-a-time table of the reflected polynomial. Generated at compile time, so it
// exists before the first update and no thread ever sees it half built.
constexpr std::array<std::uint32_t, 256> makeTable() noexcept {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t r = n;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1u) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        table[n] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = makeTable();

class CRC32DigestEngine final : public DigestEngine {
public:
    void update(ByteView bytes) override { crc_.update(bytes); }

    std::string finalizedHex() const override {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned int>(crc_.value()));
        return std::string(text, 8);
    }

    std::string_view implementationName() const override { return "portable"; }

private:
    CRC32 crc_;
};

}  // namespace

void CRC32::update(ByteView bytes) noexcept {
    std::uint32_t state = state_;
    for (std::uint8_t byte : bytes) {
        state = table[(state ^ byte) & 0xFFu] ^ (state >> 8);
    }
    state_ = state;
}

std::unique_ptr<DigestEngine> makeCRC32DigestEngine() {
    return std::make_unique<CRC32DigestEngine>();
}

}  // namespace orlinde
