#include "engines/crc32/CRC32.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/crc32/CRC32Kernels.h"
#include "parallel/WorkSharing.h"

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

// a·b mod P, both reflected (bit 31 is the coefficient of x^0).
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) noexcept {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1u) != 0 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8·bytes) mod P: what a register is multiplied by when that many bytes follow.
constexpr std::uint32_t shiftOver(std::size_t bytes) noexcept {
    std::uint32_t result = 0x80000000u;  // x^0
    std::uint32_t power = 0x00800000u;   // x^8
    for (; bytes != 0; bytes >>= 1) {
        if ((bytes & 1u) != 0) {
            result = multiplyModP(result, power);
        }
        power = multiplyModP(power, power);
    }
    return result;
}

// One read's worth takes a single core a few hundred microseconds even when folding, longer
// than the read itself needs from the page cache. Parts of at least this size go to the
// shared helper threads; below it waking them would cost more than it saves.
constexpr std::size_t smallestPart = std::size_t{1} << 20;
constexpr std::size_t mostParts = 8;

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
    const std::size_t parts = std::min({mostParts, parallelism(), bytes.size() / smallestPart});
    if (variant_ == CRC32Variant::portable || parts < 2) {
        state_ = kernel_(state_, bytes.data(), bytes.size());
        return;
    }

    // The register is linear in the message: crc(A then B) = crc(A)·x^(8|B|) ^ crc0(B), where
    // crc0 starts from zero. Each part is hashed from zero, then they are joined in order.
    const std::size_t partSize = bytes.size() / parts;
    std::array<std::uint32_t, mostParts> registers{};
    try {
        runInParallel(parts, [&](std::size_t i) {
            const std::size_t size = i + 1 == parts ? bytes.size() - i * partSize : partSize;
            registers[i] = kernel_(i == 0 ? state_ : 0, bytes.data() + i * partSize, size);
        });
    } catch (...) {
        // No helper threads to be had: the same result on this thread alone.
        state_ = kernel_(state_, bytes.data(), bytes.size());
        return;
    }
    const std::uint32_t shift = shiftOver(partSize);
    std::uint32_t state = registers[0];
    for (std::size_t i = 1; i < parts; ++i) {
        const std::size_t size = i + 1 == parts ? bytes.size() - i * partSize : partSize;
        state = multiplyModP(state, size == partSize ? shift : shiftOver(size)) ^ registers[i];
    }
    state_ = state;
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
