#include "engines/EngineSelection.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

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
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

CPUFeatures detect() noexcept {
    CPUFeatures features;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    constexpr unsigned int bit = 1;
    features.sse41 = (ecx & (bit << 19)) != 0;
    features.pclmul = (ecx & (bit << 1)) != 0;
    const bool osSavesState = (ecx & (bit << 27)) != 0;
    const bool avx = (ecx & (bit << 28)) != 0;

    const unsigned long long state = osSavesState ? savedRegisterState() : 0;
    const bool ymmSaved = (state & 0x6) == 0x6;     // XMM and YMM
    const bool zmmSaved = (state & 0xE6) == 0xE6;   // plus opmask and both ZMM halves

    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return features;
    }
    features.avx2 = avx && ymmSaved && (ebx & (bit << 5)) != 0;
    const bool avx512f = (ebx & (bit << 16)) != 0;
    const bool avx512bw = (ebx & (bit << 30)) != 0;
    const bool avx512vl = (ebx & (bit << 31)) != 0;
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

bool forcedByEnvironment() noexcept {
    const char* setting = std::getenv("ORLINDE_ENGINES");
    return setting != nullptr && std::strcmp(setting, "portable") == 0;
}

std::atomic<bool>& forcedFlag() noexcept {
    static std::atomic<bool> flag{forcedByEnvironment()};
    return flag;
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

bool portableEnginesForced() noexcept {
    return forcedFlag().load(std::memory_order_relaxed);
}

void setPortableEnginesForced(bool forced) noexcept {
    forcedFlag().store(forced, std::memory_order_relaxed);
}

}  // namespace orlinde
