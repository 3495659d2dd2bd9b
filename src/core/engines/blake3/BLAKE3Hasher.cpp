#include "engines/blake3/BLAKE3Hasher.h"

#include <string>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

const char* messageFor(BLAKE3HasherError::Code code) noexcept {
    switch (code) {
        case BLAKE3HasherError::Code::allocationFailed:
            return "BLAKE3 could not allocate its hashing context.";
    }
    return "BLAKE3 failed.";
}

class BLAKE3DigestEngine final : public DigestEngine {
public:
    void update(ByteView bytes) override { hasher_.update(bytes); }

    std::string finalizedHex() const override {
        const std::array<std::uint8_t, 32> digest = hasher_.finalize();
        return HexEncoder::string(digest);
    }

    std::string_view implementationName() const override { return "portable"; }

private:
    BLAKE3Hasher hasher_;
};

}  // namespace

BLAKE3HasherError::BLAKE3HasherError(Code code)
    : std::runtime_error(messageFor(code)), code_(code) {}

BLAKE3Hasher::BLAKE3Hasher() : context_(ol_blake3_create()) {
    if (context_ == nullptr) {
        throw BLAKE3HasherError(BLAKE3HasherError::Code::allocationFailed);
    }
}

BLAKE3Hasher::~BLAKE3Hasher() {
    ol_blake3_destroy(context_);
}

void BLAKE3Hasher::update(ByteView bytes) noexcept {
    ol_blake3_update(context_, bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> BLAKE3Hasher::finalize() const noexcept {
    std::array<std::uint8_t, 32> digest{};
    ol_blake3_finalize(context_, digest.data());
    return digest;
}

std::unique_ptr<DigestEngine> makeBLAKE3DigestEngine() {
    return std::make_unique<BLAKE3DigestEngine>();
}

}  // namespace orlinde
