#pragma once

#include <memory>
#include <string>

struct evp_md_st;

namespace orlinde {

class DigestEngine;

namespace openssl_detail {
struct CryptoLibrary;
struct DirectDigest;

// libcrypto as this process loaded it at its first use: the library and the functions taken
// from it, or nothing when it could not be loaded. Loaded once, never unloaded.
const CryptoLibrary& cryptoLibrary();
// The library of that file name; one that cannot be loaded offers no algorithm. For the tests
// of a machine that lacks libcrypto.
std::shared_ptr<const CryptoLibrary> loadCryptoLibrary(const char* fileName);
}  // namespace openssl_detail

// A digest algorithm of OpenSSL, made ready once; makes engines of it. Each engine finalises on
// a copy of its state.
//
// libcrypto is no dependency of the program: it is loaded when the first such type is made, so
// a run that asks for none of its algorithms never pays for it. MD5, SHA-1, SHA-224, SHA-256,
// SHA-384 and SHA-512 run on its direct digest functions, which need none of its start-up
// (providers, configuration files); any other algorithm goes through its EVP interface, whose
// providers start at the first such type.
class OpenSSLDigestType {
public:
    // openSSLName is OpenSSL's algorithm name ("MD5", "SHA256", "SHA3-256", ...). Throws
    // ServiceError (digestUnavailable, naming the algorithm) when libcrypto cannot be loaded or
    // offers no such algorithm.
    explicit OpenSSLDigestType(const char* openSSLName);
    // The same from a given library, which must outlive the type and its engines.
    OpenSSLDigestType(const char* openSSLName, const openssl_detail::CryptoLibrary& library);
    ~OpenSSLDigestType();

    OpenSSLDigestType(const OpenSSLDigestType&) = delete;
    OpenSSLDigestType& operator=(const OpenSSLDigestType&) = delete;

    // Throws std::bad_alloc when OpenSSL cannot provide a digest state.
    std::unique_ptr<DigestEngine> makeEngine() const;

    // Whether the engines run on the direct digest functions rather than the EVP interface.
    bool isDirect() const noexcept { return direct_ != nullptr; }

private:
    const openssl_detail::CryptoLibrary& library_;
    const openssl_detail::DirectDigest* direct_ = nullptr;
    evp_md_st* digest_ = nullptr;
};

}  // namespace orlinde
