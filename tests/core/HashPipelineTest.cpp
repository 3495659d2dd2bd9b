#include <string>

#include <gtest/gtest.h>

#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TestBytes.h"

namespace orlinde {
namespace {

// Published digests of the empty message.
const DigestMap emptyMessageDigests = {
    {HashAlgorithm::md5, "d41d8cd98f00b204e9800998ecf8427e"},
    {HashAlgorithm::sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {HashAlgorithm::sha224, "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {HashAlgorithm::sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HashAlgorithm::sha384,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b"
     "95b"},
    {HashAlgorithm::sha512,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877ee"
     "c2f"
     "63b931bd47417a81a538327af927da3e"},
    {HashAlgorithm::blake3, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {HashAlgorithm::crc32, "00000000"},
};

TEST(HashPipeline, EmptySetIsRefused) {
    try {
        HashPipeline pipeline{AlgorithmSet{}};
        FAIL() << "an empty set was accepted";
    } catch (const HashServiceError& error) {
        EXPECT_EQ(error.code(), HashServiceError::Code::noAlgorithms);
        EXPECT_STREQ(error.what(), "Select at least one checksum algorithm.");
    }
}

TEST(HashPipeline, NoUpdateGivesTheEmptyMessageDigests) {
    EXPECT_EQ(HashPipeline(AlgorithmSet::all()).finalize(), emptyMessageDigests);
}

TEST(HashPipeline, HoldsExactlyTheSelectedAlgorithms) {
    HashPipeline pipeline(HashAlgorithm::recommended());
    pipeline.update(test::asBytes("abc"));
    const DigestMap digests = pipeline.finalize();
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests.at(HashAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digests.at(HashAlgorithm::blake3).size(), 64u);
}

TEST(HashPipeline, CRC32IsPrintedAsANumber) {
    HashPipeline pipeline({HashAlgorithm::crc32});
    pipeline.update(test::asBytes("123456789"));
    EXPECT_EQ(pipeline.finalize().at(HashAlgorithm::crc32), "cbf43926");
}

TEST(HashPipeline, AnySplitGivesTheDigestsOfOneUpdate) {
    const auto data = test::patternBytes(70'001);
    HashPipeline whole(AlgorithmSet::all());
    whole.update(data);
    const DigestMap expected = whole.finalize();
    for (const test::SplitPlan& plan : test::splitPlans(data.size())) {
        HashPipeline pipeline(AlgorithmSet::all());
        test::feedInPieces(data, plan, [&](ByteView piece) { pipeline.update(piece); });
        EXPECT_EQ(pipeline.finalize(), expected) << plan.name;
    }
}

TEST(HashPipeline, FinalizingDoesNotDisturbTheStream) {
    const auto data = test::patternBytes(5000);
    HashPipeline reference(AlgorithmSet::all());
    reference.update(data);

    HashPipeline pipeline(AlgorithmSet::all());
    pipeline.update(ByteView(data).first(1234));
    const DigestMap early = pipeline.finalize();
    EXPECT_EQ(pipeline.finalize(), early);
    pipeline.update(ByteView(data).subspan(1234));
    EXPECT_EQ(pipeline.finalize(), reference.finalize());
}

}  // namespace
}  // namespace orlinde
