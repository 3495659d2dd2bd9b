/*
 * Decides which variant of a digest engine runs here. CPUID yields a set of processor features,
 * and tables of variants pair each row with a test on those features. ORLINDE_ENGINES is parsed
 * once and gives the portable flag and the forced slots their starting values, which the setters
 * may replace later. The selection then brings everything together: a refused setting throws, a
 * forced variant comes next, then the portable switch, and last the highest row that runs. A
 * variant is known by its row index throughout, so the order of the rows carries both identity and
 * preference.
 */
#include "engines/EngineSelection.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orlinde {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// The register state the operating system saves on a context switch (XCR0).
unsigned long long savedRegisterState() noexcept {
    unsigned int low = 0;
    unsigned int high = 0;
    // Faults as an invalid instruction unless the operating system has enabled XSAVE, so detect()
    // calls this only after seeing that bit. ECX = 0 selects XCR0, and the result comes back split
    // over EDX:EAX.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

bool isAMD() noexcept {
    unsigned int highest = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &highest, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    // "AuthenticAMD", four letters to a register, in the order EBX, EDX, ECX.
    return ebx == 0x68747541 && edx == 0x69746e65 && ecx == 0x444d4163;
}

// The family from leaf 1's EAX: the extended family is added where the base one is 0xF.
unsigned int displayFamily(unsigned int signature) noexcept {
    // A signature of 0x00B40F40 has base family 0xF and extended family 0xB, which makes 0x1A.
    const unsigned int base = (signature >> 8) & 0xF;
    return base == 0xF ? base + ((signature >> 20) & 0xFF) : base;
}

CPUFeatures detect() noexcept {
    CPUFeatures features;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Without leaf 1 every feature stays false, which leaves the variants that need nothing.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    constexpr unsigned int bit = 1;
    features.sse41 = (ecx & (bit << 19)) != 0;
    features.pclmul = (ecx & (bit << 1)) != 0;
    // Uses leaf 1's EAX, so it has to stay ahead of the leaf 7 query, which overwrites all four
    // registers.
    features.slowVectorChains = isAMD() && displayFamily(eax) >= 0x1A;
    const bool osSavesState = (ecx & (bit << 27)) != 0;
    const bool avx = (ecx & (bit << 28)) != 0;

    // The AVX bits describe the processor alone. A state of 0 when the system does not save the
    // wide registers turns off both checks below, and with them everything built on avx2.
    const unsigned long long state = osSavesState ? savedRegisterState() : 0;
    const bool ymmSaved = (state & 0x6) == 0x6;    // XMM and YMM
    const bool zmmSaved = (state & 0xE6) == 0xE6;  // plus opmask and both ZMM halves

    // A processor without leaf 7 keeps what leaf 1 showed, so the "pclmul" variant of CRC-32 can
    // still run there.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    features.avx2 = avx && ymmSaved && (ebx & (bit << 5)) != 0;
    // BMI2 works on general registers, so it needs no check of the saved vector state.
    features.bmi2 = (ebx & (bit << 8)) != 0;
    const bool avx512f = (ebx & (bit << 16)) != 0;
    const bool avx512bw = (ebx & (bit << 30)) != 0;
    const bool avx512vl = (ebx & (bit << 31)) != 0;
    // Building on avx2 brings in its AVX and YMM checks. A state of 0x7 passes for AVX2 but not
    // here, since the opmask and ZMM bits are missing.
    features.avx512 = features.avx2 && zmmSaved && avx512f && avx512bw && avx512vl;
    features.vpclmul = features.avx2 && features.pclmul && (ecx & (bit << 10)) != 0;
    features.shaExtensions = features.sse41 && (ebx & (bit << 29)) != 0;
    return features;
}
#else
CPUFeatures detect() noexcept {
    return {};
}
#endif

// A variant with what it needs of the processor. Those that need nothing run in every build;
// the others only in builds with the accelerated files.
struct VariantRow {
    EngineVariant variant;
    // Null when the variant needs nothing; variantRuns() tests for that before calling.
    bool (*processorRuns)(const CPUFeatures&) noexcept;
};

constexpr std::string_view anyProcessorText = "any processor";

// The row index is the variant's number in the forced slots and in the engine's enumeration, so a
// row added or moved here must be matched there. Row 0 is handed out without a test and has to run
// everywhere; the others are tried from the last one back, so the preferred one belongs at the
// end.
constexpr VariantRow blake3Rows[] = {
    {{"portable", anyProcessorText}, nullptr},
    {{"sse41", "SSE4.1"}, [](const CPUFeatures& cpu) noexcept { return cpu.sse41; }},
    {{"avx2", "AVX2"}, [](const CPUFeatures& cpu) noexcept { return cpu.sse41 && cpu.avx2; }},
    {{"avx512", "AVX-512 (F, VL, BW)"},
     [](const CPUFeatures& cpu) noexcept { return cpu.sse41 && cpu.avx2 && cpu.avx512; }},
};

// "sliced" has no processor test, so a build without the accelerated files selects it rather than
// "portable" when nothing is forced.
constexpr VariantRow crc32Rows[] = {
    {{"portable", anyProcessorText}, nullptr},
    {{"sliced", anyProcessorText}, nullptr},
    {{"pclmul", "SSE4.1 and PCLMULQDQ"},
     [](const CPUFeatures& cpu) noexcept { return cpu.sse41 && cpu.pclmul; }},
    {{"vpclmul-avx2", "AVX2 and VPCLMULQDQ"},
     [](const CPUFeatures& cpu) noexcept {
         return cpu.sse41 && cpu.pclmul && cpu.avx2 && cpu.vpclmul;
     }},
    {{"vpclmul-avx512", "AVX-512 (F, VL, BW) and VPCLMULQDQ"},
     [](const CPUFeatures& cpu) noexcept {
         return cpu.sse41 && cpu.pclmul && cpu.avx2 && cpu.vpclmul && cpu.avx512;
     }},
};

constexpr VariantRow sha224Rows[] = {
    {{"portable", anyProcessorText}, nullptr},
    {{"avx2", "AVX2 and BMI2"},
     [](const CPUFeatures& cpu) noexcept { return cpu.avx2 && cpu.bmi2; }},
    {{"sha-ni", "SSE4.1 and the SHA extensions"},
     [](const CPUFeatures& cpu) noexcept { return cpu.sse41 && cpu.shaExtensions; }},
};

std::span<const VariantRow> rowsOf(VariantEngine engine) noexcept {
    switch (engine) {
        case VariantEngine::blake3:
            return blake3Rows;
        case VariantEngine::crc32:
            return crc32Rows;
        case VariantEngine::sha224:
            return sha224Rows;
    }
    return blake3Rows;
}

// The variants alone, in the rows' order, for engineVariants().
template <std::size_t count>
constexpr std::array<EngineVariant, count> variantsOf(const VariantRow (&rows)[count]) {
    std::array<EngineVariant, count> variants{};
    for (std::size_t i = 0; i < count; ++i) {
        variants[i] = rows[i].variant;
    }
    return variants;
}
// These arrays live as long as the program, so the spans engineVariants() returns over them stay
// valid.
constexpr auto blake3Variants = variantsOf(blake3Rows);
constexpr auto crc32Variants = variantsOf(crc32Rows);
constexpr auto sha224Variants = variantsOf(sha224Rows);

constexpr std::size_t engineCount = std::size(variantEngines);
// Row indices start at 0, so a negative value cannot be mistaken for one, and a slot stays a
// single atomic integer.
constexpr int notForced = -1;

// The match is exact, case and spaces included: "BLAKE3" names no engine here.
std::optional<VariantEngine> engineNamed(std::string_view key) noexcept {
    for (VariantEngine engine : variantEngines) {
        if (variantEngineKey(engine) == key) {
            return engine;
        }
    }
    return std::nullopt;
}

using engine_selection_detail::EngineSetting;

const EngineSetting& environmentSetting() {
    // Parsed on the first call, and only then; a later change to the environment variable has no
    // effect. An unset variable reads as empty text, which forces nothing.
    static const EngineSetting setting = [] {
        const char* text = std::getenv("ORLINDE_ENGINES");
        return engine_selection_detail::parseEngineSetting(text == nullptr ? "" : text);
    }();
    return setting;
}

std::atomic<bool>& portableFlag() noexcept {
    // The environment's value is put in on the first call, whether that reads or writes, so it
    // cannot overwrite a value set by the program.
    static std::atomic<bool> flag{environmentSetting().portable};
    return flag;
}

// The forced variant of each engine, or notForced.
struct ForcedVariants {
    ForcedVariants() {
        for (std::size_t i = 0; i < engineCount; ++i) {
            // The parser has checked only that the variant's name exists, not that it runs on this
            // processor; selectedVariant() tests that when an engine is asked for.
            const std::optional<std::size_t> variant = environmentSetting().variants[i];
            slots[i].store(variant ? static_cast<int>(*variant) : notForced);
        }
    }
    std::array<std::atomic<int>, engineCount> slots;
};

std::atomic<int>& forcedSlot(VariantEngine engine) noexcept {
    static ForcedVariants forced;
    return forced.slots[static_cast<std::size_t>(engine)];
}

}  // namespace

const CPUFeatures& cpuFeatures() noexcept {
    static const CPUFeatures features = detect();
    return features;
}

bool acceleratedEnginesBuilt() noexcept {
#if defined(ORLINDE_ACCELERATED_ENGINES)
    return true;
#else
    return false;
#endif
}

std::string_view variantEngineKey(VariantEngine engine) noexcept {
    switch (engine) {
        case VariantEngine::blake3:
            return "blake3";
        case VariantEngine::crc32:
            return "crc32";
        case VariantEngine::sha224:
            return "sha224";
    }
    return {};
}

std::string_view variantEngineTitle(VariantEngine engine) noexcept {
    switch (engine) {
        case VariantEngine::blake3:
            return "BLAKE3";
        case VariantEngine::crc32:
            return "CRC-32";
        case VariantEngine::sha224:
            return "SHA-224";
    }
    return {};
}

std::span<const EngineVariant> engineVariants(VariantEngine engine) noexcept {
    switch (engine) {
        case VariantEngine::blake3:
            return blake3Variants;
        case VariantEngine::crc32:
            return crc32Variants;
        case VariantEngine::sha224:
            return sha224Variants;
    }
    return {};
}

bool variantRuns(VariantEngine engine, std::size_t variant) noexcept {
    const std::span<const VariantRow> rows = rowsOf(engine);
    if (variant >= rows.size()) {
        return false;
    }
    const auto processorRuns = rows[variant].processorRuns;
    // The null test comes first so that variants without requirements run even in builds that
    // carry no accelerated files.
    return processorRuns == nullptr || (acceleratedEnginesBuilt() && processorRuns(cpuFeatures()));
}

void requireVariantRuns(VariantEngine engine, std::size_t variant) {
    if (!variantRuns(engine, variant)) {
        const std::span<const EngineVariant> variants = engineVariants(engine);
        ErrorArguments arguments;
        // An index past the table has no name to look up, and variantRuns() refuses it like a
        // variant the processor lacks.
        arguments.name =
            variant < variants.size() ? std::string(variants[variant].name) : "unknown";
        arguments.otherName = variantEngineTitle(engine);
        throw InvalidSettingError(ErrorCode::variantUnavailable, std::move(arguments));
    }
}

bool portableEnginesForced() noexcept {
    // Relaxed order is enough because the flag is the whole message: no other data is published
    // through it.
    return portableFlag().load(std::memory_order_relaxed);
}

void setPortableEnginesForced(bool forced) noexcept {
    portableFlag().store(forced, std::memory_order_relaxed);
}

void forceVariant(VariantEngine engine, std::optional<std::size_t> variant) {
    // The test precedes the store, so a refusal leaves the slot untouched.
    if (variant) {
        requireVariantRuns(engine, *variant);
    }
    forcedSlot(engine).store(variant ? static_cast<int>(*variant) : notForced,
                             std::memory_order_relaxed);
}

std::optional<std::size_t> forcedVariant(VariantEngine engine) noexcept {
    const int forced = forcedSlot(engine).load(std::memory_order_relaxed);
    if (forced == notForced) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(forced);
}

// A second call replaces the first refusal, so of several bad items the last one is reported.
void engine_selection_detail::EngineSetting::refuse(ErrorCode code, std::string name,
                                                    std::string otherName) {
    ErrorArguments arguments;
    arguments.name = std::move(name);
    arguments.otherName = std::move(otherName);
    refusal.emplace(code, std::move(arguments));
    problem = refusal->what();
}

// Does not stop at a bad item: it records the refusal and reads on, leaving it to
// selectedVariant() to throw. "portable,crc32=sliced" sets portable and puts index 1 in the CRC-32
// slot.
engine_selection_detail::EngineSetting engine_selection_detail::parseEngineSetting(
    std::string_view text) {
    EngineSetting setting;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // A trailing comma ends the loop quietly, while an empty item before a comma goes through
        // the lookup and is refused as unknown.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item == "portable") {
            setting.portable = true;
            continue;
        }
        const std::size_t equals = item.find('=');
        const std::optional<VariantEngine> engine =
            equals == std::string_view::npos ? std::nullopt : engineNamed(item.substr(0, equals));
        if (!engine) {
            std::string keys;
            for (VariantEngine known : variantEngines) {
                keys += (keys.empty() ? "" : ", ") + std::string(variantEngineKey(known));
            }
            setting.refuse(ErrorCode::engineSettingUnknownItem, std::string(item), keys);
            continue;
        }
        const std::string_view name = item.substr(equals + 1);
        const std::span<const EngineVariant> variants = engineVariants(*engine);
        std::optional<std::size_t>& forced = setting.variants[static_cast<std::size_t>(*engine)];
        // A later pair for the same engine replaces the earlier one. Without the reset,
        // "sha224=avx2,sha224=x" would keep avx2 and let the unknown name pass.
        forced.reset();
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (variants[i].name == name) {
                forced = i;
            }
        }
        if (!forced) {
            setting.refuse(ErrorCode::engineSettingUnknownVariant, std::string(name),
                           std::string(variantEngineTitle(*engine)));
        }
    }
    return setting;
}

std::size_t selectedVariant(VariantEngine engine) {
    // Comes before the forced variant, so text that was not understood stops the selection even
    // after forceVariant() has been called.
    if (const EngineSetting& setting = environmentSetting(); setting.refusal) {
        throw *setting.refusal;
    }
    if (const std::optional<std::size_t> forced = forcedVariant(engine)) {
        // Needed for variants forced through the environment, which have not met this test before.
        requireVariantRuns(engine, *forced);
        return *forced;
    }
    if (portableEnginesForced()) {
        return 0;
    }
    // The comparison sees the value before the decrement: four variants are tried as 3, 2, 1, and
    // index 0 is left to the final return.
    for (std::size_t variant = engineVariants(engine).size(); variant-- > 1;) {
        if (variantRuns(engine, variant)) {
            return variant;
        }
    }
    return 0;
}

}  // namespace orlinde
