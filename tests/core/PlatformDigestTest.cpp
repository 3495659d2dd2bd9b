/*
 * Runs published messages through the engines that the algorithm catalog creates and compares the
 * hexadecimal digests with the published ones. The table is built first; the test then takes it
 * row by row, asks the row's algorithm for an engine, feeds the whole message in one update and
 * reads the digest as text. No engine is shared between rows, so the order of the table does not
 * matter. Feeding a message in several pieces is not exercised here: a row covers the choice of
 * engine, the digest itself and its text form.
 */
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "HashAlgorithm.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"

namespace orlinde {
namespace {

// One row of the table: which algorithm to ask for an engine, the raw message bytes, and the
// digest text to expect. The fields are filled by position in the aggregate initializers below, so
// reordering them means reordering the rows as well.
struct KnownAnswer {
    HashAlgorithm algorithm;
    // Owns its bytes, because some messages are built at run time: the million 'a' is a local of
    // knownAnswers() and the hexadecimal ones are decoded into temporaries. A view would dangle
    // once the table is returned. The string may hold zero bytes, so its length has to come from
    // size() and not from a terminator.
    std::string input;
    // A view is enough here because the digests are string literals, which live as long as the
    // program; a digest computed at run time must not be stored this way. The text has two
    // lowercase digits per digest byte: 8 for CRC-32, 56 for SHA-224, 96 for SHA-384. The longer
    // ones are written as two adjacent literals that the language joins into one.
    std::string_view expected;
};

// The hexadecimal rows are NIST CAVP byte-oriented vectors (SHAVS): per algorithm the empty
// message, one byte, one byte short of a block, a whole block, and the first LongMsg entry.
std::vector<KnownAnswer> knownAnswers() {
    // Long enough to run the compression step thousands of times. With 64-byte blocks (SHA-1,
    // SHA-256) the message is exactly 15,625 blocks, so the padding gets a block of its own. With
    // 128-byte blocks (SHA-384, SHA-512) it is 7,812 blocks and 64 bytes, so the padding shares
    // the last block with data. Rows copy this string, so the local may go away on return.
    const std::string millionA(1'000'000, 'a');
    // The message lengths are chosen around the padding, which adds one marker byte and a length
    // field. For SHA-1 and SHA-256 that is 1 + 8 bytes: 3 bytes of "abc" fit one 64-byte block,
    // while 56 bytes (448 bits) need 65 and spill into a second. For SHA-384 and SHA-512 it is 1 +
    // 16 bytes in a 128-byte block, so 112 bytes (896 bits) need 129 and spill in the same way.
    // When adding a row, keep such a boundary in mind; Len in the notes counts bits, so 504 is 63
    // bytes.
    return {
        // RFC 1321 appendix A.5: the MD5 test suite.
        {HashAlgorithm::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {HashAlgorithm::md5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {HashAlgorithm::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {HashAlgorithm::md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {HashAlgorithm::md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {HashAlgorithm::md5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {HashAlgorithm::md5,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // SHA-1, FIPS 180-4 examples: one block, the 448-bit two-block message, a million 'a'.
        {HashAlgorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashAlgorithm::sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {HashAlgorithm::sha1, millionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // SHA1ShortMsg.rsp Len = 0, 8, 504, 512; SHA1LongMsg.rsp Len = 1304.
        {HashAlgorithm::sha1, test::bytesFromHex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HashAlgorithm::sha1, test::bytesFromHex("36"), "c1dfd96eea8cc2b62785275bca38ac261256e278"},
        {HashAlgorithm::sha1,
         test::bytesFromHex("f2c76ef617fa2bfc8a4d6bcbb15fe88436fdc2165d3074629579079d4d5b86f5"
                            "081ab177b4c3f530376c9c924cbd421a8daf8830d0940c4fb7589865830699"),
         "9f3ea255f6af95c5454e55d7354cabb45352ea0b"},
        {HashAlgorithm::sha1,
         test::bytesFromHex("45927e32ddf801caf35e18e7b5078b7f5435278212ec6bb99df884f49b327c64"
                            "86feae46ba187dc1cc9145121e1492e6b06e9007394dc33b7748f86ac3207cfe"),
         "a70cfbfe7563dd0e665c7c6715a96a8d756950c0"},
        {HashAlgorithm::sha1,
         test::bytesFromHex("7c9c67323a1df1adbfe5ceb415eaef0155ece2820f4d50c1ec22cba4928ac656"
                            "c83fe585db6a78ce40bc42757aba7e5a3f582428d6ca68d0c3978336a6efb729"
                            "613e8d9979016204bfd921322fdd5222183554447de5e6e9bbe6edf76d7b71e1"
                            "8dc2e8d6dc89b7398364f652fafc734329aafa3dcd45d4f31e388e4fafd7fc64"
                            "95f37ca5cbab7f54d586463da4bfeaa3bae09f7b8e9239d832b4f0a733aa609c"
                            "c1f8d4"),
         "d8fd6a91ef3b6ced05b98358a99107c1fac8c807"},
        // SHA-256, FIPS 180-4 examples.
        {HashAlgorithm::sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashAlgorithm::sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {HashAlgorithm::sha256, millionA,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // SHA256ShortMsg.rsp Len = 0, 8, 504, 512; SHA256LongMsg.rsp Len = 1304.
        {HashAlgorithm::sha256, test::bytesFromHex(""),
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HashAlgorithm::sha256, test::bytesFromHex("d3"),
         "28969cdfa74a12c82f3bad960b0b000aca2ac329deea5c2328ebc6f2ba9802c1"},
        {HashAlgorithm::sha256,
         test::bytesFromHex("e2f76e97606a872e317439f1a03fcd92e632e5bd4e7cbc4e97f1afc19a16fde9"
                            "2d77cbe546416b51640cddb92af996534dfd81edb17c4424cf1ac4d75aceeb"),
         "18041bd4665083001fba8c5411d2d748e8abbfdcdfd9218cb02b68a78e7d4c23"},
        {HashAlgorithm::sha256,
         test::bytesFromHex("5a86b737eaea8ee976a0a24da63e7ed7eefad18a101c1211e2b3650c5187c2a8"
                            "a650547208251f6d4237e661c7bf4c77f335390394c37fa1a9f9be836ac28509"),
         "42e61e174fbb3897d6dd6cef3dd2802fe67b331953b06114a65c772859dfc1aa"},
        {HashAlgorithm::sha256,
         test::bytesFromHex("451101250ec6f26652249d59dc974b7361d571a8101cdfd36aba3b5854d3ae08"
                            "6b5fdd4597721b66e3c0dc5d8c606d9657d0e323283a5217d1f53f2f284f57b8"
                            "5c8a61ac8924711f895c5ed90ef17745ed2d728abd22a5f7a13479a462d71b56"
                            "c19a74a40b655c58edfe0a188ad2cf46cbf30524f65d423c837dd1ff2bf462ac"
                            "4198007345bb44dbb7b1c861298cdf61982a833afc728fae1eda2f87aa2c9480"
                            "858bec"),
         "3c593aa539fdcdae516cdf2f15000f6634185c88f505b39775fb9ab137a10aa2"},
        // SHA-384, FIPS 180-4 examples: one block, the 896-bit two-block message, a million 'a'.
        {HashAlgorithm::sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca13"
         "4c825a7"},
        {HashAlgorithm::sha384,
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa9"
         "1746039"},
        {HashAlgorithm::sha384, millionA,
         "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87"
         "f3d8985"},
        // SHA384ShortMsg.rsp Len = 0, 8, 1016, 1024; SHA384LongMsg.rsp Len = 1816.
        {HashAlgorithm::sha384, test::bytesFromHex(""),
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14"
         "898b95b"},
        {HashAlgorithm::sha384, test::bytesFromHex("c5"),
         "b52b72da75d0666379e20f9b4a79c33a329a01f06a2fb7865c9062a28c1de860ba432edfd86b4cb1cb8a75b46"
         "076e3b1"},
        {HashAlgorithm::sha384,
         test::bytesFromHex("dbed7612448d46cbe0a384d1c93233f02ffd1c984ba765299518656d3723b766"
                            "c1658d4b1e7047cdc729459e366ef9349efc40cbd990f2a9a24db7a5045e1dea"
                            "12dce8f9d9f2aaed933f93031e7b8959ac5e7bf6bbbdf30b48f7eb783f8fe292"
                            "371a2f245c5c94b4acae160767a20ce7c0ea7723d97691d8eedda9efd1fe2d"),
         "fb531a1ed181c732311e56f4b56ed91dcacc0dd6bf1eb4a44be6f87dd7cb1ef9dfb0310f4a79eaaa3f32bf391"
         "4d8624e"},
        {HashAlgorithm::sha384,
         test::bytesFromHex("3bf52cc5ee86b9a0190f390a5c0366a560b557000dbe5115fd9ee11630a62769"
                            "011575f15881198f227876e8fe685a6939bc8b89fd48a34ec5e71e131462b288"
                            "6794dffa68ccc6d564733e67ffef25e627c6f4b5460796e3bce67bf58ca6e8e5"
                            "55bc916a8531697ac948b90dc8616f25101db90b50c3d3dbc9e21e42ff387187"),
         "12b6cb35eda92ee37356ddee77781a17b3d90e563824a984faffc6fdd1693bd7626039635563cfc3b9a2b00f9"
         "c65eefd"},
        {HashAlgorithm::sha384,
         test::bytesFromHex("62c6a169b9be02b3d7b471a964fc0bcc72b480d26aecb2ed460b7f50016ddaf0"
                            "4c51218783f3aadfdff5a04ded030d7b3fb7376b61ba30b90e2da921a4470740"
                            "d63fb99fa16cc8ed81abaf8ce4016e50df81da832070372c24a80890aa3a26fa"
                            "675710b8fb718266249d496f313c55d0bada101f8f56eeccee4345a8f98f60a3"
                            "6662cfda794900d12f9414fcbdfdeb85388a814996b47e24d5c8086e7a8edcc5"
                            "3d299d0d033e6bb60c58b83d6e8b57f6c258d6081dd10eb942fdf8ec157ec3e7"
                            "5371235a8196eb9d22b1de3a2d30c2abbe0db7650cf6c7159bacbe29b3a93c92"
                            "100508"),
         "0730e184e7795575569f87030260bb8e54498e0e5d096b18285e988d245b6f3486d1f2447d5f85bcbe59d5689"
         "fc49425"},
        // SHA-512, FIPS 180-4 examples.
        {HashAlgorithm::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
         "3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {HashAlgorithm::sha512,
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec"
         "4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {HashAlgorithm::sha512, millionA,
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce"
         "577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
        // SHA512ShortMsg.rsp Len = 0, 8, 1016, 1024; SHA512LongMsg.rsp Len = 1816.
        {HashAlgorithm::sha512, test::bytesFromHex(""),
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d28"
         "77eec2f63b931bd47417a81a538327af927da3e"},
        {HashAlgorithm::sha512, test::bytesFromHex("21"),
         "3831a6a6155e509dee59a7f451eb35324d8f8f2df6e3708894740f98fdee23889f4de5adb0c5010dfb555cda7"
         "7c8ab5dc902094c52de3278f35a75ebc25f093a"},
        {HashAlgorithm::sha512,
         test::bytesFromHex("c13e6ca3abb893aa5f82c4a8ef754460628af6b75af02168f45b72f8f09e45ed"
                            "127c203bc7bb80ff0c7bd96f8cc6d8110868eb2cfc01037d8058992a6cf2effc"
                            "bfe498c842e53a2e68a793867968ba18efc4a78b21cdf6a11e5de821dcabab14"
                            "921ddb33625d48a13baffad6fe8272dbdf4433bd0f7b813c981269c388f001"),
         "6e56f77f6883d0bd4face8b8d557f144661989f66d51b1fe4b8fc7124d66d9d20218616fea1bcf86c08d63bf8"
         "f2f21845a3e519083b937e70aa7c358310b5a7c"},
        {HashAlgorithm::sha512,
         test::bytesFromHex("fd2203e467574e834ab07c9097ae164532f24be1eb5d88f1af7748ceff0d2c67"
                            "a21f4e4097f9d3bb4e9fbf97186e0db6db0100230a52b453d421f8ab9c9a6043"
                            "aa3295ea20d2f06a2f37470d8a99075f1b8a8336f6228cf08b5942fc1fb4299c"
                            "7d2480e8e82bce175540bdfad7752bc95b577f229515394f3ae5cec870a4b2f8"),
         "a21b1077d52b27ac545af63b32746c6e3c51cb0cb9f281eb9f3580a6d4996d5c9917d2a6e484627a9d5a06fa1"
         "b25327a9d710e027387fc3e07d7c4d14c6086cc"},
        {HashAlgorithm::sha512,
         test::bytesFromHex("4f05600950664d5190a2ebc29c9edb89c20079a4d3e6bc3b27d75e34e2fa3d02"
                            "768502bd69790078598d5fcf3d6779bfed1284bbe5ad72fb456015181d9587d6"
                            "e864c940564eaafb4f2fead4346ea09b6877d9340f6b82eb1515880872213da3"
                            "ad88feba9f4f13817a71d6f90a1a17c43a15c038d988b5b29edffe2d6a062813"
                            "cedbe852cde302b3e33b696846d2a8e36bd680efcc6cd3f9e9a4c1ae8cac10cc"
                            "5244d131677140399176ed46700019a004a163806f7fa467fc4e17b4617bbd76"
                            "41aaff7ff56396ba8c08a8be100b33a20b5daf134a2aefa5e1c3496770dcf6ba"
                            "a4f7bb"),
         "a9db490c708cc72548d78635aa7da79bb253f945d710e5cb677a474efc7c65a2aab45bc7ca1113c8ce0f3c32e"
         "1399de9c459535e8816521ab714b2a6cd200525"},
        // One row for each engine of its own: the catalog must hand out the right one. FIPS 180-4
        // (SHA-224 "abc"), the CRC-32/ISO-HDLC check value, and the empty-input entry of the BLAKE3
        // team's published test vectors.
        {HashAlgorithm::sha224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {HashAlgorithm::crc32, "123456789", "cbf43926"},
        {HashAlgorithm::blake3, "",
         "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    };
}

TEST(PlatformDigest, KnownAnswersThroughTheCatalog) {
    // The loop keeps the returned vector alive until it ends, so binding each row by reference is
    // valid and avoids copying the long messages again.
    for (const KnownAnswer& answer : knownAnswers()) {
        // All rows share the same assertion lines, so without this trace a failure would not tell
        // which row it came from. The trace ends with the iteration. It gives the length and not
        // the message, which may be a million characters or unprintable bytes.
        SCOPED_TRACE(testing::Message()
                     << answer.algorithm.rawValue() << ", " << answer.input.size() << " bytes");
        // A new engine for each row, since an engine accumulates what it is fed and a second
        // message would otherwise be hashed as a continuation of the first. Going through the
        // algorithm value, and not naming an engine class, is what puts the catalog's mapping
        // under test.
        const auto engine = answer.algorithm.makeEngine();
        // Fatal on purpose: the next lines dereference the pointer. It ends the whole test, so
        // rows after an algorithm without an engine are not checked in that run.
        ASSERT_NE(engine, nullptr);
        engine->update(test::asBytes(answer.input));
        // Not fatal, so one run lists every row that disagrees up to the end of the table. The
        // comparison is on text, which also fixes lowercase digits and their order: the CRC-32 row
        // expects "cbf43926", the most significant byte first.
        EXPECT_EQ(engine->finalizedHex(), answer.expected);
    }
}

}  // namespace
}  // namespace orlinde
