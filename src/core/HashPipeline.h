#pragma once

#include <array>
#include <memory>

#include "ByteView.h"
#include "HashAlgorithm.h"

namespace orlinde {

class DigestEngine;

// Computes several digests of one byte stream in a single pass: every piece is handed, in
// place, to one engine per selected algorithm. Belongs to one task at a time.
class HashPipeline {
public:
    // Throws HashServiceError(noAlgorithms) for an empty set and BLAKE3HasherError when the
    // BLAKE3 context cannot be allocated; nothing stays allocated after a failure.
    explicit HashPipeline(AlgorithmSet algorithms);
    ~HashPipeline();

    HashPipeline(HashPipeline&&) noexcept;
    HashPipeline& operator=(HashPipeline&&) noexcept;

    void update(ByteView bytes);

    // One digest per selected algorithm. Each engine is read out on a copy of its state, so
    // the pipeline could be fed further afterwards.
    DigestMap finalize() const;

private:
    // One slot per algorithm, in declaration order; filled exactly for the selected ones.
    std::array<std::unique_ptr<DigestEngine>, HashAlgorithm::caseCount> slots_;
};

}  // namespace orlinde
