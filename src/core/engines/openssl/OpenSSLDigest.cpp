#include "engines/openssl/OpenSSLDigest.h"

#include <array>
#include <new>
#include <string>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "errors/ServiceError.h"

namespace orlinde {
namespace {

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using ContextPointer = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

class OpenSSLDigestEngine final : public DigestEngine {
public:
    explicit OpenSSLDigestEngine(const EVP_MD* digest) : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex2(context_.get(), digest, nullptr) != 1) {
            throw std::bad_alloc();
        }
    }

    void update(ByteView bytes) override {
        // Fails only on an uninitialised context, which the constructor rules out.
        EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
    }

    std::string finalizedHex() const override {
        ContextPointer copy(EVP_MD_CTX_new());
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_.get()) != 1 ||
            EVP_DigestFinal_ex(copy.get(), digest.data(), &length) != 1) {
            throw std::bad_alloc();
        }
        return HexEncoder::string(ByteView(digest.data(), length));
    }

    // No copy of the context: for a file that is read once, the copy's allocation and its
    // provider state cost about as much as the finalisation itself.
    std::string finishedHex() override {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
            throw std::bad_alloc();
        }
        return HexEncoder::string(ByteView(digest.data(), length));
    }

    std::string_view implementationName() const override {
        static const std::string name =
            std::string("OpenSSL ") + OpenSSL_version(OPENSSL_VERSION_STRING);
        return name;
    }

private:
    ContextPointer context_;
};

}  // namespace

OpenSSLDigestType::OpenSSLDigestType(const char* openSSLName)
    : digest_(EVP_MD_fetch(nullptr, openSSLName, nullptr)) {
    if (digest_ == nullptr) {
        ErrorArguments arguments;
        arguments.name = openSSLName;
        throw ServiceError(ErrorCode::digestUnavailable, std::move(arguments));
    }
}

OpenSSLDigestType::~OpenSSLDigestType() {
    EVP_MD_free(digest_);
}

std::unique_ptr<DigestEngine> OpenSSLDigestType::makeEngine() const {
    return std::make_unique<OpenSSLDigestEngine>(digest_);
}

}  // namespace orlinde
