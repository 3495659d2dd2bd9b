// This executable is linked with --wrap=calloc: every calloc of the project's own code goes
// through __wrap_calloc, which fails on request.
#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include "HashPipeline.h"
#include "engines/blake3/BLAKE3Hasher.h"

extern "C" void* __real_calloc(size_t count, size_t size);

namespace {
std::atomic<bool> callocFails{false};
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    return callocFails ? nullptr : __real_calloc(count, size);
}

namespace orlinde {
namespace {

struct FailingCalloc {
    FailingCalloc() { callocFails = true; }
    ~FailingCalloc() { callocFails = false; }
};

TEST(AllocationFailure, NativeCoreReturnsNoContext) {
    FailingCalloc failing;
    EXPECT_EQ(ol_blake3_create(), nullptr);
}

TEST(AllocationFailure, HasherAndPipelineReportIt) {
    FailingCalloc failing;
    try {
        BLAKE3Hasher hasher;
        FAIL() << "no error";
    } catch (const BLAKE3HasherError& error) {
        EXPECT_EQ(error.code(), BLAKE3HasherError::Code::allocationFailed);
        EXPECT_STREQ(error.what(), "BLAKE3 could not allocate its hashing context.");
    }
    // Engines built before BLAKE3 are discarded; the pipeline itself fails cleanly.
    EXPECT_THROW(HashPipeline{AlgorithmSet::all()}, BLAKE3HasherError);
    EXPECT_NO_THROW(HashPipeline{HashAlgorithm::compatibility()});
}

TEST(AllocationFailure, RecoversOnceMemoryIsAvailable) {
    { FailingCalloc failing; }
    HashPipeline pipeline(AlgorithmSet::all());
    EXPECT_EQ(pipeline.finalize().size(), 8u);
}

}  // namespace
}  // namespace orlinde
