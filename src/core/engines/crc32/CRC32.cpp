/*
 * Binds a CRC-32 variant to one update function at construction, then sends each byte range
 * through that pointer while the object carries the running register from call to call. The digest
 * engine wraps one such object and renders its checksum as hexadecimal text. The factories either
 * take the variant from the caller or ask the engine selection for it.
 */
#include "engines/crc32/CRC32.h"

#include <string>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/crc32/CRC32Kernels.h"
#include "engines/crc32/CRC32Tables.h"

namespace orlinde {
namespace {

class CRC32DigestEngine final : public DigestEngine {
public:
    explicit CRC32DigestEngine(CRC32Variant variant) : crc_(variant) {}

    void update(ByteView bytes) override { crc_.update(bytes); }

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
