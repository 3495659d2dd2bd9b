/*
 * Puts a BLAKE3 context behind an owning C++ class and adapts that class to the DigestEngine
 * interface. The two factory functions at the end build the adapter, which forwards updates,
 * thread limits and finalization to its hasher. The hasher settles variant, threading and kernels
 * once, in its constructor, and hands them to the context before any input can arrive. Later calls
 * work on that same context, whose thread limit also decides whether updates count as spread.
 */
#include "engines/blake3/BLAKE3Hasher.h"

#include <algorithm>
#include <string>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "parallel/WorkSharing.h"

namespace orlinde {
namespace {

// The portable compression function alone, for a threaded portable engine.
constexpr ol_b3_kernel_set noKernels = {{}, 0, &ol_b3_compress_block_portable};

class BLAKE3DigestEngine final : public DigestEngine {
public:
    BLAKE3DigestEngine() = default;
    BLAKE3DigestEngine(BLAKE3Variant variant, bool threaded) : hasher_(variant, threaded) {}

    void update(ByteView bytes) override { hasher_.update(bytes); }
    bool updateFrom(const ByteSource& source, std::uint64_t length) override {
        return hasher_.updateFrom(source, length);
    }
    void limitThreads(std::size_t threads) noexcept override { hasher_.limitThreads(threads); }
    bool spreadsUpdates() const noexcept override { return hasher_.spreadsUpdates(); }

    std::string finalizedHex() const override {
        const std::array<std::uint8_t, 32> digest = hasher_.finalize();
        return HexEncoder::string(digest);
    }

    // Worked out when first asked for: an engine made for each small file is seldom asked.
    std::string_view implementationName() const override {
        // Empty means not yet built; a built name is never empty when threaded, since the thread
        // count is appended to it.
        if (name_.empty()) {
            name_ = hasher_.implementationName();
        }
        return name_;
    }

private:
    BLAKE3Hasher hasher_;
    // Mutable so the const getter can fill it. The returned view points into this string, so it
    // must not outlive the engine.
    mutable std::string name_;
};

}  // namespace

BLAKE3Hasher::BLAKE3Hasher() : context_(ol_blake3_create()) {
    // Checked once here, so the other methods use context_ without a null test.
    if (context_ == nullptr) {
        throw BLAKE3HasherError(BLAKE3HasherError::Code::allocationFailed);
    }
}

BLAKE3Hasher::BLAKE3Hasher(BLAKE3Variant variant, bool threaded) : BLAKE3Hasher() {
    // The delegated constructor has finished, so the destructor releases the context if
    // this throws.
    requireVariantRuns(variant);
    variant_ = variant;
    // With parallelism() at 1 a request for threads is dropped, and the hasher then behaves and
    // names itself as unthreaded.
    threaded_ = threaded && parallelism() > 1;
    const ol_b3_kernel_set* kernels = blake3Kernels(variant);
    // Threading needs a kernel set even when the variant has none. noKernels has static storage,
    // so the pointer stays valid after this constructor. Unthreaded, the null is passed on as it
    // is.
    if (threaded_ && kernels == nullptr) {
        kernels = &noKernels;
    }
    ol_b3_use_kernels(context_, kernels, threaded_);
}

BLAKE3Hasher::~BLAKE3Hasher() {
    ol_blake3_destroy(context_);
}

void BLAKE3Hasher::limitThreads(std::size_t threads) noexcept {
    // A limit of 0 is raised to 1, which makes spreadsUpdates() false.
    context_->threadLimit = std::max<std::size_t>(threads, 1);
}

bool BLAKE3Hasher::spreadsUpdates() const noexcept {
    return threaded_ && context_->threadLimit != 1;
}

void BLAKE3Hasher::update(ByteView bytes) noexcept {
    ol_blake3_update(context_, bytes.data(), bytes.size());
}

bool BLAKE3Hasher::updateFrom(const ByteSource& source, std::uint64_t length) {
    return ol_b3_update_from(context_, source, static_cast<std::size_t>(length));
}

std::array<std::uint8_t, 32> BLAKE3Hasher::finalize() const noexcept {
    std::array<std::uint8_t, 32> digest{};
    ol_blake3_finalize(context_, digest.data());
    return digest;
}

std::string BLAKE3Hasher::implementationName() const {
    std::string name(variantName(variant_));
    if (threaded_) {
        // The count comes from parallelism(), so limitThreads() does not change it.
        name += ", " + std::to_string(parallelism()) + " threads";
    }
    return name;
}

std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine() {
    const BLAKE3Variant variant = selectedVariant<BLAKE3Variant>();
    // Forcing portable engines turns off threading here; the variant comes from selectedVariant()
    // alone.
    return std::make_unique<BLAKE3DigestEngine>(variant, !portableEnginesForced());
}

std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine(BLAKE3Variant variant, bool threaded) {
    return std::make_unique<BLAKE3DigestEngine>(variant, threaded);
}

}  // namespace orlinde
