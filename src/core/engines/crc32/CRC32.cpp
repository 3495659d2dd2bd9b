#include "engines/crc32/CRC32.h"

#include <array>
#include <cstdio>
#include <string>

#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/crc32/CRC32Kernels.h"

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
    explicit CRC32DigestEngine(CRC32Variant variant) noexcept : crc_(variant) {}

    void update(ByteView bytes) override { crc_.update(bytes); }

    std::string finalizedHex() const override {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned int>(crc_.value()));
        return std::string(text, 8);
    }

    std::string_view implementationName() const override {
        return crc32VariantName(crc_.variant());
    }

private:
    CRC32 crc_;
};

// Fastest first.
constexpr CRC32Variant preference[] = {
    CRC32Variant::vpclmulAVX512,
    CRC32Variant::vpclmulAVX2,
    CRC32Variant::pclmul,
    CRC32Variant::sliced,
};

}  // namespace

std::string_view crc32VariantName(CRC32Variant variant) noexcept {
    switch (variant) {
        case CRC32Variant::portable:
            return "portable";
        case CRC32Variant::sliced:
            return "sliced";
        case CRC32Variant::pclmul:
            return "pclmul";
        case CRC32Variant::vpclmulAVX2:
            return "vpclmul-avx2";
        case CRC32Variant::vpclmulAVX512:
            return "vpclmul-avx512";
    }
    return "portable";
}

std::string_view crc32VariantRequirement(CRC32Variant variant) noexcept {
    switch (variant) {
        case CRC32Variant::portable:
        case CRC32Variant::sliced:
            return "any processor";
        case CRC32Variant::pclmul:
            return "SSE4.1 and PCLMULQDQ";
        case CRC32Variant::vpclmulAVX2:
            return "AVX2 and VPCLMULQDQ";
        case CRC32Variant::vpclmulAVX512:
            return "AVX-512 (F, VL, BW) and VPCLMULQDQ";
    }
    return "any processor";
}

// The one place that asks the processor.
bool crc32VariantRuns(CRC32Variant variant) noexcept {
#if defined(ORLINDE_ACCELERATED_ENGINES)
    const CPUFeatures& cpu = cpuFeatures();
    const bool folding = cpu.sse41 && cpu.pclmul;
    const bool wideFolding = folding && cpu.avx2 && cpu.vpclmul;
    const bool widestFolding = wideFolding && cpu.avx512;
#else
    constexpr bool folding = false;
    constexpr bool wideFolding = false;
    constexpr bool widestFolding = false;
#endif
    switch (variant) {
        case CRC32Variant::portable:
        case CRC32Variant::sliced:
            return true;
        case CRC32Variant::pclmul:
            return folding;
        case CRC32Variant::vpclmulAVX2:
            return wideFolding;
        case CRC32Variant::vpclmulAVX512:
            return widestFolding;
    }
    return false;
}

CRC32::CRC32(CRC32Variant variant) noexcept : variant_(variant) {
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
            // Not in this build: stay correct with the reference, and say so.
            kernel_ = &CRC32::updatePortable;
            variant_ = CRC32Variant::portable;
            break;
#endif
    }
}

std::uint32_t CRC32::updatePortable(std::uint32_t state, const std::uint8_t* data,
                                    std::size_t size) noexcept {
    for (std::size_t i = 0; i < size; ++i) {
        state = table[(state ^ data[i]) & 0xFFu] ^ (state >> 8);
    }
    return state;
}

void CRC32::update(ByteView bytes) noexcept {
    state_ = kernel_(state_, bytes.data(), bytes.size());
}

std::unique_ptr<DigestEngine> makeCRC32DigestEngine() {
    if (portableEnginesForced()) {
        return makeCRC32DigestEngine(CRC32Variant::portable);
    }
    for (CRC32Variant variant : preference) {
        if (crc32VariantRuns(variant)) {
            return makeCRC32DigestEngine(variant);
        }
    }
    return makeCRC32DigestEngine(CRC32Variant::portable);
}

std::unique_ptr<DigestEngine> makeCRC32DigestEngine(CRC32Variant variant) {
    return std::make_unique<CRC32DigestEngine>(variant);
}

}  // namespace orlinde
