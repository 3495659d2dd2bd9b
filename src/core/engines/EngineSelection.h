#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/ServiceError.h"

namespace orlinde {

// What this processor (and its operating system, for the wide registers) lets an accelerated
// engine use. Read once per process.
struct CPUFeatures {
    bool sse41 = false;
    bool avx2 = false;
    bool bmi2 = false;
    // AVX-512 Foundation with the VL and BW extensions, and the OS saving the wide state.
    bool avx512 = false;
    bool pclmul = false;
    // Carry-less multiplication on vector registers: 256-bit ones with avx2, 512-bit ones
    // when avx512 is there too.
    bool vpclmul = false;
    bool shaExtensions = false;
    // Vector integer additions take two cycles where scalar ones take one (AMD from Zen 5 on):
    // a long chain of dependent steps, such as compressing one block, runs faster in scalar
    // registers there.
    bool slowVectorChains = false;
};

const CPUFeatures& cpuFeatures() noexcept;

// True when this build carries accelerated variants at all (the ORLINDE_ACCELERATED_ENGINES
// build option).
bool acceleratedEnginesBuilt() noexcept;

// ---- Engine variants ----
// Our own engines come in variants: the portable reference and implementations for
// instruction sets. Each engine lists its variants here, and only here is it decided which of
// them this processor runs. Each engine's variant enumeration (BLAKE3Variant, CRC32Variant,
// SHA224Variant) lists the same variants in the same order, and the typed helpers at the end
// speak of them by that enumeration.

enum class VariantEngine { blake3, crc32, sha224 };
inline constexpr VariantEngine variantEngines[] = {VariantEngine::blake3, VariantEngine::crc32,
                                                   VariantEngine::sha224};

struct EngineVariant {
    std::string_view name;         // what the engine's implementationName() reports: "avx2"
    std::string_view requirement;  // what the processor must offer, in words for messages
};

// How ORLINDE_ENGINES names the engine ("blake3", "crc32", "sha224"). SHA-256 runs on SHA-224's
// compression, and "sha224" forces its variant too.
std::string_view variantEngineKey(VariantEngine engine) noexcept;
// The algorithm's name, for messages ("BLAKE3", "CRC-32", "SHA-224").
std::string_view variantEngineTitle(VariantEngine engine) noexcept;
// Slowest first; the first is the portable reference, which runs everywhere.
std::span<const EngineVariant> engineVariants(VariantEngine engine) noexcept;
// Whether this build carries the variant and this processor can run it.
bool variantRuns(VariantEngine engine, std::size_t variant) noexcept;
// The one refusal of a variant that does not run here, whoever asked for it: throws
// std::invalid_argument ("This processor cannot run the avx512 variant of BLAKE3.").
void requireVariantRuns(VariantEngine engine, std::size_t variant);

// When forced, every engine made from now on is the portable reference: no instruction-set
// variant and no helper threads. Engines already made keep their variant.
bool portableEnginesForced() noexcept;
void setPortableEnginesForced(bool forced) noexcept;

// A variant forced on every engine of its kind made from now on, or none (nullopt), when the
// engine chooses for itself again. Forcing a variant that does not run here is refused as
// requireVariantRuns does, and the setting stays as it was.
void forceVariant(VariantEngine engine, std::optional<std::size_t> variant);
std::optional<std::size_t> forcedVariant(VariantEngine engine) noexcept;

// The variant a new engine of the kind gets: the forced one, else the portable one while
// portable engines are forced, else the fastest that runs here. Throws std::invalid_argument
// when the variant forced does not run here, or when ORLINDE_ENGINES cannot be understood.
//
// Both switches start as the environment sets them: ORLINDE_ENGINES is "portable", or
// comma-separated ENGINE=VARIANT pairs such as "sha224=avx2,crc32=sliced", or both
// ("portable,sha224=avx2": every other engine portable). Tests and benchmarks may change them
// at any time.
std::size_t selectedVariant(VariantEngine engine);

namespace engine_selection_detail {
// ORLINDE_ENGINES understood: "portable" and the variant forced on each engine (indexed by
// VariantEngine), or why the text cannot be followed.
struct EngineSetting {
    bool portable = false;
    std::optional<std::size_t> variants[std::size(variantEngines)];
    std::string problem;                         // empty when the text is understood
    std::optional<InvalidSettingError> refusal;  // the error whose message problem is

    void refuse(ErrorCode code, std::string name, std::string otherName);
};
EngineSetting parseEngineSetting(std::string_view text);
}  // namespace engine_selection_detail

// ---- The same, by each engine's variant enumeration ----

// Specialised next to each variant enumeration, with `engine` its VariantEngine.
template <typename Variant>
struct VariantEngineOf;

template <typename Variant>
constexpr VariantEngine variantEngineOf = VariantEngineOf<Variant>::engine;

// Slowest first.
template <typename Variant>
std::span<const Variant> allVariants() {
    static const std::vector<Variant> all = [] {
        std::vector<Variant> variants;
        for (std::size_t i = 0; i < engineVariants(variantEngineOf<Variant>).size(); ++i) {
            variants.push_back(static_cast<Variant>(i));
        }
        return variants;
    }();
    return all;
}

template <typename Variant>
std::string_view variantName(Variant variant) noexcept {
    return engineVariants(variantEngineOf<Variant>)[static_cast<std::size_t>(variant)].name;
}

template <typename Variant>
std::string_view variantRequirement(Variant variant) noexcept {
    return engineVariants(variantEngineOf<Variant>)[static_cast<std::size_t>(variant)].requirement;
}

template <typename Variant>
bool variantRuns(Variant variant) noexcept {
    return variantRuns(variantEngineOf<Variant>, static_cast<std::size_t>(variant));
}

template <typename Variant>
void requireVariantRuns(Variant variant) {
    requireVariantRuns(variantEngineOf<Variant>, static_cast<std::size_t>(variant));
}

template <typename Variant>
Variant selectedVariant() {
    return static_cast<Variant>(selectedVariant(variantEngineOf<Variant>));
}

template <typename Variant>
void forceVariant(std::optional<Variant> variant) {
    forceVariant(
        variantEngineOf<Variant>,
        variant ? std::optional<std::size_t>(static_cast<std::size_t>(*variant)) : std::nullopt);
}

}  // namespace orlinde
