#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ByteView.h"
#include "engines/DigestEngine.h"
#include "engines/blake3/BLAKE3Bridge.h"
#include "engines/blake3/BLAKE3Variants.h"
#include "errors/ServiceError.h"

namespace orlinde {

// The one failure of the engine: allocationFailed, its context could not be allocated.
class BLAKE3HasherError : public ServiceError {
public:
    using Code = ErrorCode;

    explicit BLAKE3HasherError(Code code) : ServiceError(code) {}
    Code code() const noexcept { return errorCode(); }
};

// Owns one native BLAKE3 context for its whole life and releases it exactly once.
class BLAKE3Hasher {
public:
    // The portable engine on the calling thread only. Throws
    // BLAKE3HasherError(allocationFailed) when the context cannot be allocated.
    BLAKE3Hasher();
    // The given variant; refused (std::invalid_argument) when it does not run here. Threaded,
    // it spreads large updates over the shared helper threads.
    BLAKE3Hasher(BLAKE3Variant variant, bool threaded);
    ~BLAKE3Hasher();

    BLAKE3Hasher(const BLAKE3Hasher&) = delete;
    BLAKE3Hasher& operator=(const BLAKE3Hasher&) = delete;

    // Threaded, at most this many threads (1 or more) per update from now on.
    void limitThreads(std::size_t threads) noexcept;
    // Whether large updates are spread over the shared helper threads.
    bool spreadsUpdates() const noexcept;

    void update(ByteView bytes) noexcept;
    // Threaded with a variant's kernels and at a chunk boundary (after whole chunks): each
    // helper fetches what it hashes from source, and true. Otherwise false, taking nothing.
    // What source throws reaches the caller, and the hasher is then unusable.
    bool updateFrom(const ByteSource& source, std::uint64_t length);
    // The digest of everything absorbed so far; the context is only read.
    std::array<std::uint8_t, 32> finalize() const noexcept;

    // The variant's name, with the number of threads when it uses helpers: "portable",
    // "avx2, 15 threads".
    std::string implementationName() const;

private:
    ol_blake3_context* context_;
    BLAKE3Variant variant_ = BLAKE3Variant::portable;
    bool threaded_ = false;
};

// The BLAKE3 engine as the pipeline drives it: the variant selectedVariant() gives, threaded
// when this process may use more than one processor, unless portable engines are forced.
std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine();

// A named variant, for tests and benchmarks; refused (std::invalid_argument) when it does
// not run here.
std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine(BLAKE3Variant variant, bool threaded);

}  // namespace orlinde
