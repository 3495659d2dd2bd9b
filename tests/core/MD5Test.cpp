#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AgreementCases.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/md5/MD5.h"
#include "engines/openssl/OpenSSLDigest.h"

namespace orlinde {
namespace {

using test::asBytes;

struct Example {
    std::string message;
    std::string_view digest;
};

std::string pattern(std::size_t length) {
    const std::vector<std::uint8_t> bytes = test::patternBytes(length);
    return std::string(bytes.begin(), bytes.end());
}

// RFC 1321 appendix A.5, then md5sum (GNU coreutils 9.1) of patternBytes(length) where the
// padding fits the last block (55), takes a second one (56, 63), or has one of its own (64, 65).
std::vector<Example> examples() {
    return {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {pattern(55), "6912ee65fff2d9f9ce2508cddf8bcda0"},
        {pattern(56), "51fdd1acda72405dfdfa03fcb85896d7"},
        {pattern(63), "48a6295221902e8e0938f773a7185e72"},
        {pattern(64), "b2d3f56bc197fd985d5965079b5e7148"},
        {pattern(65), "8bd7053801c768420faf816fadba971c"},
        {pattern(10007), "8f9aa6d25196b9f670ca1a0465dc8552"},
    };
}

TEST(MD5, PublishedDigestsInEveryCut) {
    for (const Example& example : examples()) {
        SCOPED_TRACE(testing::Message() << example.message.size() << " bytes");
        for (const test::SplitPlan& plan : test::splitPlans(example.message.size())) {
            MD5 md5;
            test::feedInPieces(asBytes(example.message), plan,
                               [&](ByteView piece) { md5.update(piece); });
            EXPECT_EQ(md5.finalize(), example.digest) << plan.name;
        }
    }
}

// Reading the digest leaves the engine running, at a cut inside a block and on its boundary.
TEST(MD5, DigestEngineReadsWithoutDisturbing) {
    const std::string input = pattern(10007);
    for (const std::size_t cut : {std::size_t{55}, std::size_t{64}, std::size_t{65}}) {
        SCOPED_TRACE(cut);
        const auto engine = makeMD5DigestEngine();
        engine->update(asBytes(input).first(cut));
        const std::string prefix = engine->finalizedHex();
        EXPECT_EQ(engine->finalizedHex(), prefix);
        engine->update(asBytes(input).subspan(cut));
        EXPECT_EQ(engine->finishedHex(), "8f9aa6d25196b9f670ca1a0465dc8552");
    }
}

// OpenSSL's MD5 as the oracle, on every length up to a few KiB and a few of several MiB.
TEST(MD5, AgreesWithOpenSSLOnRandomInputs) {
    const OpenSSLDigestType openSSL("MD5");
    const test::AgreementCases agreement(0x3D5u);
    for (const test::AgreementCase& c : agreement.cases()) {
        const auto oracle = openSSL.makeEngine();
        oracle->update(c.input);
        const std::string expected = oracle->finishedHex();

        MD5 pieces;
        test::feedInPieces(c.input, {"random", c.pieces}, [&](ByteView p) { pieces.update(p); });
        ASSERT_EQ(pieces.finalize(), expected) << c.describe();
    }
}

}  // namespace
}  // namespace orlinde
