#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "ByteView.h"
#include "engines/blake3/BLAKE3Bridge.h"

namespace orlinde {

class DigestEngine;

class BLAKE3HasherError : public std::runtime_error {
public:
    enum class Code { allocationFailed };

    explicit BLAKE3HasherError(Code code);
    Code code() const noexcept { return code_; }

private:
    Code code_;
};

// Owns one native BLAKE3 context for its whole life and releases it exactly once.
class BLAKE3Hasher {
public:
    // Throws BLAKE3HasherError(allocationFailed) when the context cannot be allocated.
    BLAKE3Hasher();
    ~BLAKE3Hasher();

    BLAKE3Hasher(const BLAKE3Hasher&) = delete;
    BLAKE3Hasher& operator=(const BLAKE3Hasher&) = delete;

    void update(ByteView bytes) noexcept;
    // The digest of everything absorbed so far; the context is only read.
    std::array<std::uint8_t, 32> finalize() const noexcept;

private:
    ol_blake3_context* context_;
};

// The BLAKE3 engine as the pipeline drives it.
std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine();

}  // namespace orlinde
