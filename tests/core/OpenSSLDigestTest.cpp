#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/openssl/OpenSSLDigest.h"
#include "errors/ServiceError.h"

namespace orlinde {
namespace {

using test::asBytes;

struct OpenSSLRow {
    const char* openSSLName;
    bool direct;             // served without the provider start-up
    std::string_view empty;  // the digest of the empty message
    std::string_view abc;    // of "abc"
};

// RFC 1321 (MD5) and the FIPS 180-4 / FIPS 202 examples (NIST CSRC example values).
constexpr OpenSSLRow rows[] = {
    {"MD5", true, "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72"},
    {"SHA1", true, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"SHA224", true, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"SHA256", true, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"SHA384", true,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f1"
     "4898b95b",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
     "34c825a7"},
    {"SHA512", true,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
     "877eec2f63b931bd47417a81a538327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
     "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    // Only a provider serves it: the EVP path.
    {"SHA3-256", false, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
     "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
};

// Each path must give the published digest, and reading it (of the empty message) must leave
// the engine running for what follows.
TEST(OpenSSLDigest, EachPathGivesThePublishedDigestsAndReadsWithoutDisturbing) {
    for (const OpenSSLRow& row : rows) {
        SCOPED_TRACE(row.openSSLName);
        const OpenSSLDigestType type(row.openSSLName);
        EXPECT_EQ(type.isDirect(), row.direct);

        const auto engine = type.makeEngine();
        EXPECT_EQ(engine->finalizedHex(), row.empty);
        EXPECT_EQ(engine->finalizedHex(), row.empty);
        engine->update(asBytes(std::string("abc")));
        EXPECT_EQ(engine->finishedHex(), row.abc);
        EXPECT_EQ(engine->implementationName().substr(0, 10), "OpenSSL 3.");
    }
}

TEST(OpenSSLDigest, AnAlgorithmItCannotServeIsRefusedByName) {
    const auto expectRefused = [](const char* name, const openssl_detail::CryptoLibrary& library) {
        SCOPED_TRACE(name);
        try {
            const OpenSSLDigestType type(name, library);
            ADD_FAILURE() << "no refusal";
        } catch (const ServiceError& error) {
            EXPECT_EQ(error.errorCode(), ErrorCode::digestUnavailable);
            EXPECT_EQ(error.arguments().name, name);
        }
    };
    expectRefused("NO-SUCH-DIGEST", openssl_detail::cryptoLibrary());

    // A machine without libcrypto: every algorithm of it is refused, the direct ones too.
    const auto missing = openssl_detail::loadCryptoLibrary("libcrypto-not-installed.so.0");
    for (const char* name : {"MD5", "SHA256", "SHA3-256"}) {
        expectRefused(name, *missing);
    }
}

}  // namespace
}  // namespace orlinde
