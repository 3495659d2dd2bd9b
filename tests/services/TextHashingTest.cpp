/*
 * Checks the digests and UTF-8 byte count that hashTextCancellableWithByteCount returns for text
 * held in memory. Most expectations come from a HashPipeline given the same bytes in one update,
 * so slicing must not show in the result. A fixed SHA-256 value ties this to an answer from
 * outside the pipeline, and the last test settles which failure wins when several apply.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Cancellation.h"
#include "HashPipeline.h"
#include "HashServiceError.h"
#include "TestBytes.h"
#include "hashing/HashService.h"

namespace orlinde {
namespace {

using HashService::hashTextCancellableWithByteCount;
using HashService::textSliceSize;

// Computes the reference digests without any slicing. It covers all algorithms, so a result
// compared with it must have been requested with AlgorithmSet::all(), or the maps differ in size.
DigestMap digestsOfOneUpdate(const std::string& bytes) {
    HashPipeline pipeline(AlgorithmSet::all());
    pipeline.update(test::asBytes(bytes));
    return pipeline.finalize();
}

TEST(TextHashing, EmptyTextGivesEmptyMessageDigests) {
    // A default-constructed view has a null data pointer, while a view of "" has a valid one; both
    // have length zero and must hash as the empty message.
    const auto fromBytes =
        hashTextCancellableWithByteCount(std::string_view(), AlgorithmSet::all());
    const auto fromEmpty =
        hashTextCancellableWithByteCount(std::string_view(""), AlgorithmSet::all());
    EXPECT_EQ(fromBytes.utf8ByteCount, 0);
    EXPECT_EQ(fromEmpty.utf8ByteCount, 0);
    EXPECT_EQ(fromBytes.hashes, HashPipeline(AlgorithmSet::all()).finalize());
    EXPECT_EQ(fromEmpty.hashes, fromBytes.hashes);
}

TEST(TextHashing, KnownAnswerAndOnlyTheRequestedAlgorithms) {
    const auto result =
        hashTextCancellableWithByteCount(std::string_view("abc"), {HashAlgorithm::sha256});
    // Fatal on purpose: a size of exactly one shows that no unrequested digest came along before
    // at() looks up the key.
    ASSERT_EQ(result.hashes.size(), 1u);
    EXPECT_EQ(result.hashes.at(HashAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(result.utf8ByteCount, 3);
}

TEST(TextHashing, ByteCountsAndExactBytes) {
    struct Case {
        std::string text;
        std::int64_t utf8Bytes;
    };
    // The counts expose any conversion: replacing the stray byte in "a\xff" with U+FFFD would give
    // 4 bytes, not 2. The last text passes its length because a plain literal would end at the NUL
    // and leave just "a".
    const std::vector<Case> cases = {
        {"\xc3\xa9", 2},
        {"\xf0\x9f\x98\x80", 4},
        {"a\r\nb", 4},         // both line-end bytes are kept
        {"abc ", 4},           // nothing is trimmed
        {"a\xff", 2},          // bytes that are not UTF-8 are hashed as they are
        {"a\xed\xa0\x80", 4},  // so is an encoded surrogate
        {std::string("a\0b", 3), 3},
    };
    for (const Case& c : cases) {
        const auto result = hashTextCancellableWithByteCount(c.text, AlgorithmSet::all());
        EXPECT_EQ(result.utf8ByteCount, c.utf8Bytes);
        EXPECT_EQ(result.hashes, digestsOfOneUpdate(c.text));
    }
    EXPECT_NE(
        hashTextCancellableWithByteCount(std::string_view("abc "), AlgorithmSet::all()).hashes,
        hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet::all()).hashes);
}

// Around the slice size, the digests must be those of hashing the bytes in one piece,
// including a two-byte character that straddles the slice boundary.
TEST(TextHashing, SliceBoundaries) {
    // With textSliceSize - 1 the first slice ends after \xc3 and the next begins with \xa9. With
    // textSliceSize the whole character opens the second slice, and with one more it follows an x
    // there.
    for (std::size_t asciiPrefix : {textSliceSize - 1, textSliceSize, textSliceSize + 1}) {
        const std::string utf8 = std::string(asciiPrefix, 'x') + "\xc3\xa9";
        const DigestMap expected = digestsOfOneUpdate(utf8);

        const auto fromBytes =
            hashTextCancellableWithByteCount(std::string_view(utf8), AlgorithmSet::all());
        EXPECT_EQ(fromBytes.utf8ByteCount, static_cast<std::int64_t>(asciiPrefix + 2));
        EXPECT_EQ(fromBytes.hashes, expected);
    }
}

TEST(TextHashing, CancellationComesBeforeEveryOtherOutcome) {
    std::stop_source stopped;
    stopped.request_stop();
    // Two outcomes compete here, a stopped token and an empty algorithm set, and the stop must
    // win.
    EXPECT_THROW(hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet{},
                                                  stopped.get_token()),
                 CancellationError);
    EXPECT_THROW(hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet::all(),
                                                  stopped.get_token()),
                 CancellationError);
    // The same empty set without a stopped token shows that it really is an error by itself. The
    // explicit catch is needed to check the code as well as the type.
    try {
        hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet{});
        FAIL() << "an empty set was accepted";
    } catch (const HashServiceError& error) {
        EXPECT_EQ(error.code(), HashServiceError::Code::noAlgorithms);
    }
}

}  // namespace
}  // namespace orlinde
