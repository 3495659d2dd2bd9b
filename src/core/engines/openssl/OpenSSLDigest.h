#pragma once

#include <memory>

struct evp_md_st;

namespace orlinde {

class DigestEngine;

// A digest algorithm of OpenSSL's EVP interface (MD5, SHA-1, SHA-256, SHA-384, SHA-512),
// fetched once; makes engines of it. Each engine finalises on a copy of its state.
class OpenSSLDigestType {
public:
    // openSSLName is OpenSSL's algorithm name ("MD5", "SHA256", ...). Throws
    // std::runtime_error when the configured providers do not offer the algorithm.
    explicit OpenSSLDigestType(const char* openSSLName);
    ~OpenSSLDigestType();

    OpenSSLDigestType(const OpenSSLDigestType&) = delete;
    OpenSSLDigestType& operator=(const OpenSSLDigestType&) = delete;

    // Throws std::bad_alloc when OpenSSL cannot provide a digest state.
    std::unique_ptr<DigestEngine> makeEngine() const;

private:
    evp_md_st* digest_;
};

}  // namespace orlinde
