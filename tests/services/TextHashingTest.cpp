/*
 * Checks text hashing for its two input forms, UTF-16 text and raw bytes, against digests of the
 * same bytes fed to a HashPipeline in one piece. The cases sit where converting to UTF-8 or
 * cutting into slices could add, lose or change a byte. The last test settles which outcome wins
 * when a call is both cancelled and given no algorithms.
 */
#include <string>

#include <QString>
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

// The reference for the other tests: a single update with all bytes, so no slice boundary can
// affect it.
DigestMap digestsOfOneUpdate(const std::string& bytes) {
    HashPipeline pipeline(AlgorithmSet::all());
    pipeline.update(test::asBytes(bytes));
    return pipeline.finalize();
}

TEST(TextHashing, EmptyTextGivesEmptyMessageDigests) {
    const auto fromBytes =
        hashTextCancellableWithByteCount(std::string_view(), AlgorithmSet::all());
    const auto fromText = hashTextCancellableWithByteCount(QStringView(), AlgorithmSet::all());
    EXPECT_EQ(fromBytes.utf8ByteCount, 0);
    EXPECT_EQ(fromText.utf8ByteCount, 0);
    // The reference here is a pipeline that received no update at all, which must equal hashing
    // zero bytes.
    EXPECT_EQ(fromBytes.hashes, HashPipeline(AlgorithmSet::all()).finalize());
    EXPECT_EQ(fromText.hashes, fromBytes.hashes);
}

TEST(TextHashing, KnownAnswerAndOnlyTheRequestedAlgorithms) {
    const auto result =
        hashTextCancellableWithByteCount(QStringView(u"abc"), {HashAlgorithm::sha256});
    ASSERT_EQ(result.hashes.size(), 1u);
    EXPECT_EQ(result.hashes.at(HashAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(result.utf8ByteCount, 3);
}

TEST(TextHashing, ByteCountsAndExactBytes) {
    struct Case {
        std::u16string text;
        std::int64_t utf8Bytes;
    };
    // Counts are UTF-8 bytes, not UTF-16 units: U+1F600 takes two units but four bytes, and "a"
    // with the lone surrogate becomes "a?", two bytes.
    const std::vector<Case> cases = {
        {u"\u00e9", 2},
        {u"\U0001F600", 4},
        {u"a\r\nb", 4},                 // both line-end bytes are kept
        {u"abc ", 4},                   // nothing is trimmed
        {{u'a', char16_t(0xD800)}, 2},  // an unpaired surrogate is hashed as ?
    };
    for (const Case& c : cases) {
        const QString text = QString::fromStdU16String(c.text);
        const auto result =
            hashTextCancellableWithByteCount(QStringView(text), AlgorithmSet::all());
        EXPECT_EQ(result.utf8ByteCount, c.utf8Bytes);
        EXPECT_EQ(result.hashes, digestsOfOneUpdate(text.toUtf8().toStdString()));
    }
    // The trailing space must reach the digest in the byte form too.
    EXPECT_NE(
        hashTextCancellableWithByteCount(std::string_view("abc "), AlgorithmSet::all()).hashes,
        hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet::all()).hashes);
}

// Around the slice size, both forms must give the digests of hashing the bytes in one piece,
// including a two-byte character that straddles the slice boundary.
TEST(TextHashing, SliceBoundaries) {
    // Counted in bytes, textSliceSize - 1 letters put the first byte of the two-byte character at
    // the end of one slice and the second at the start of the next. With textSliceSize letters it
    // opens the second slice, and with one more it follows a letter there.
    for (std::size_t asciiPrefix : {textSliceSize - 1, textSliceSize, textSliceSize + 1}) {
        QString text(static_cast<qsizetype>(asciiPrefix), QLatin1Char('x'));
        text += QChar(0x00e9);
        const std::string utf8 = text.toUtf8().toStdString();
        const DigestMap expected = digestsOfOneUpdate(utf8);

        const auto fromText =
            hashTextCancellableWithByteCount(QStringView(text), AlgorithmSet::all());
        EXPECT_EQ(fromText.utf8ByteCount, static_cast<std::int64_t>(asciiPrefix + 2));
        EXPECT_EQ(fromText.hashes, expected);
        const auto fromBytes =
            hashTextCancellableWithByteCount(std::string_view(utf8), AlgorithmSet::all());
        EXPECT_EQ(fromBytes.utf8ByteCount, static_cast<std::int64_t>(asciiPrefix + 2));
        EXPECT_EQ(fromBytes.hashes, expected);
    }
}

TEST(TextHashing, CancellationComesBeforeEveryOtherOutcome) {
    std::stop_source stopped;
    stopped.request_stop();
    // The empty set alone would be an error, as the last call shows, yet a requested stop is
    // reported first.
    EXPECT_THROW(hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet{},
                                                  stopped.get_token()),
                 CancellationError);
    EXPECT_THROW(hashTextCancellableWithByteCount(QStringView(u"abc"), AlgorithmSet::all(),
                                                  stopped.get_token()),
                 CancellationError);
    try {
        hashTextCancellableWithByteCount(std::string_view("abc"), AlgorithmSet{});
        FAIL() << "an empty set was accepted";
    } catch (const HashServiceError& error) {
        EXPECT_EQ(error.code(), HashServiceError::Code::noAlgorithms);
    }
}

}  // namespace
}  // namespace orlinde
