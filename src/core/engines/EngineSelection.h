#pragma once

namespace orlinde {

// What this processor (and its operating system, for the wide registers) lets an accelerated
// engine use. Read once per process.
struct CPUFeatures {
    bool sse41 = false;
    bool avx2 = false;
    // AVX-512 Foundation with the VL and BW extensions, and the OS saving the wide state.
    bool avx512 = false;
    bool pclmul = false;
    // Carry-less multiplication on vector registers: 256-bit ones with avx2, 512-bit ones
    // when avx512 is there too.
    bool vpclmul = false;
    bool shaExtensions = false;
};

const CPUFeatures& cpuFeatures() noexcept;

// True when this build carries accelerated variants at all (the ORLINDE_ACCELERATED_ENGINES
// build option).
bool acceleratedEnginesBuilt() noexcept;

// When forced, every engine made from now on is the portable reference: no instruction-set
// variant and no helper threads. Starts forced when the environment has
// ORLINDE_ENGINES=portable; tests and benchmarks may switch it at any time. Engines already
// made keep their variant.
bool portableEnginesForced() noexcept;
void setPortableEnginesForced(bool forced) noexcept;

}  // namespace orlinde
