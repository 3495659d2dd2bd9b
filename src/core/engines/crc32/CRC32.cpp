#include "engines/crc32/CRC32.h"

#include <array>
#include <string>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/crc32/CRC32Kernels.h"
#include "engines/crc32/CRC32Tables.h"

namespace orlinde {
namespace {

// The polynomial in the reflected order the register uses: bit 31 stands for x^0.
constexpr std::uint32_t reflectedPolynomial = 0xEDB88320u;
constexpr std::uint32_t polynomialOne = 0x80000000u;  // x^0

// a(x) * b(x) mod P(x), both in the register's reflected order.
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) noexcept {
    std::uint32_t product = 0;
    for (std::uint32_t bit = polynomialOne; bit != 0 && a != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
            a ^= bit;
        }
        // b(x) * x mod P(x)
        b = (b & 1u) != 0 ? (b >> 1) ^ reflectedPolynomial : b >> 1;
    }
    return product;
}

// x^(2^k) mod P(x) for k = 0 … 63.
constexpr std::array<std::uint32_t, 64> powersOfXSquared = [] {
    std::array<std::uint32_t, 64> powers{};
    powers[0] = polynomialOne >> 1;  // x^1
    for (std::size_t k = 1; k < powers.size(); ++k) {
        powers[k] = multiplyModP(powers[k - 1], powers[k - 1]);
    }
    return powers;
}();

// x^(8 * byteCount) mod P(x): what moving a checksum past byteCount zero bytes multiplies by.
constexpr std::uint32_t shiftPastBytes(std::uint64_t byteCount) noexcept {
    std::uint32_t shift = polynomialOne;
    // 8 * byteCount = byteCount << 3, so bit i of byteCount selects x^(2^(i + 3)).
    for (std::size_t i = 0; byteCount != 0 && i + 3 < powersOfXSquared.size(); ++i) {
        if ((byteCount & 1u) != 0) {
            shift = multiplyModP(shift, powersOfXSquared[i + 3]);
        }
        byteCount >>= 1;
    }
    return shift;
}

class CRC32DigestEngine final : public DigestEngine {
public:
    explicit CRC32DigestEngine(CRC32Variant variant) : crc_(variant) {}

    void update(ByteView bytes) override { crc_.update(bytes); }

    std::unique_ptr<DigestEngine> startRange() const override {
        return std::make_unique<CRC32DigestEngine>(crc_.variant());
    }

    void joinRange(const DigestEngine& range, std::uint64_t length) override {
        crc_.absorbRange(dynamic_cast<const CRC32DigestEngine&>(range).crc_.value(), length);
    }

    std::string finalizedHex() const override {
        const std::uint32_t value = crc_.value();
        // Shifts rather than a memory copy, so the order does not depend on the host: 0xCBF43926
        // becomes CB, F4, 39, 26.
        const std::uint8_t bigEndian[4] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        return HexEncoder::string(bigEndian);
    }

    std::string_view implementationName() const override { return variantName(crc_.variant()); }

private:
    CRC32 crc_;
};

}  // namespace

CRC32::CRC32(CRC32Variant variant) : variant_(variant) {
    // Has to precede the switch: it throws for a variant that cannot run here, so no object ends
    // up holding a kernel the processor lacks.
    requireVariantRuns(variant);
    switch (variant) {
        case CRC32Variant::portable:
            kernel_ = &CRC32::updatePortable;
            break;
        case CRC32Variant::sliced:
            kernel_ = &crc32UpdateSliced;
            break;
#if defined(ORLINDE_ACCELERATED_ENGINES)
        case CRC32Variant::pclmul:
            kernel_ = &crc32UpdatePCLMUL;
            break;
        case CRC32Variant::vpclmulAVX2:
            kernel_ = &crc32UpdateVPCLMULAVX2;
            break;
        case CRC32Variant::vpclmulAVX512:
            kernel_ = &crc32UpdateVPCLMULAVX512;
            break;
#else
        case CRC32Variant::pclmul:
        case CRC32Variant::vpclmulAVX2:
        case CRC32Variant::vpclmulAVX512:
            break;  // refused above: not in this build
#endif
    }
}

std::uint32_t CRC32::updatePortable(std::uint32_t state, const std::uint8_t* data,
                                    std::size_t size) noexcept {
    for (std::size_t i = 0; i < size; ++i) {
        // From the initial 0xFFFFFFFF, a byte 0x00 selects entry 0xFF, 0x2D02EF8D; combined with
        // 0x00FFFFFF that leaves 0x2DFD1072.
        state = crc32Tables[0][(state ^ data[i]) & 0xFFu] ^ (state >> 8);
    }
    return state;
}

std::uint32_t CRC32::joined(std::uint32_t first, std::uint32_t second,
                            std::uint64_t secondLength) noexcept {
    // The initial value and the final exclusive-or cancel out between the two checksums, so
    // the register's linearity holds for the checksums themselves.
    return multiplyModP(shiftPastBytes(secondLength), first) ^ second;
}

void CRC32::update(ByteView bytes) noexcept {
    // The register is stored without the final inversion, so a message split over several calls
    // gives the same checksum as one call.
    state_ = kernel_(state_, bytes.data(), bytes.size());
}

std::unique_ptr<DigestEngine> makeCRC32DigestEngine() {
    return makeCRC32DigestEngine(selectedVariant<CRC32Variant>());
}

std::unique_ptr<DigestEngine> makeCRC32DigestEngine(CRC32Variant variant) {
    return std::make_unique<CRC32DigestEngine>(variant);
}

}  // namespace orlinde
