#include <QCoreApplication>
#include <gtest/gtest.h>

#include "HashPipeline.h"
#include "ModelTestSupport.h"

namespace orlinde {
namespace {

using namespace std::chrono_literals;

struct TextMode : ::testing::Test, test::ModelFixture {
    TextModel& m = model->textMode();
    int computations = 0;  // completed computations, seen as non-empty digests being published

    void SetUp() override {
        QObject::connect(&m, &TextModel::hashesChanged, [this] {
            if (!m.hashes().empty()) {
                ++computations;
            }
        });
    }
    void type(const QString& text) {
        m.setInput(text);
        m.updateHash();
    }
};

DigestMap digestsOf(const std::string& utf8) {
    HashPipeline pipeline(AlgorithmSet::all());
    pipeline.update({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()});
    return pipeline.finalize();
}

TEST_F(TextMode, TenQuickEditsLeadToOneComputationForTheFinalText) {
    auto lastEdit = std::chrono::steady_clock::now();
    for (int i = 1; i <= 10; ++i) {  // edits in quick succession, well within 100 ms
        type(QString(i, QLatin1Char('x')));
        lastEdit = std::chrono::steady_clock::now();
        EXPECT_EQ(m.utf8ByteCount(), i);  // follows the input at once
        EXPECT_TRUE(m.hashes().empty());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitUntil([&] { return computations > 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - lastEdit, 120ms);
    test::processEventsFor(200ms);
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(m.hashes(), digestsOf(std::string(10, 'x')));
    EXPECT_EQ(m.utf8ByteCount(), 10);
}

TEST_F(TextMode, EmptyAndNonBMPText) {
    type(QString());
    ASSERT_TRUE(test::waitUntil([&] { return computations == 1; }));
    EXPECT_EQ(m.hashes(), digestsOf(""));
    EXPECT_EQ(m.utf8ByteCount(), 0);

    type(QString::fromUtf8("\xf0\x9f\x98\x80"));
    EXPECT_EQ(m.utf8ByteCount(), 4);
    ASSERT_TRUE(test::waitUntil([&] { return computations == 2; }));
    EXPECT_EQ(m.hashes(), digestsOf("\xf0\x9f\x98\x80"));
}

// The editor's text is UTF-16; what is hashed is its UTF-8 form, in which an unpaired
// surrogate becomes "?", counted as one byte, and a pair is one four-byte character however
// long the text is.
TEST_F(TextMode, UnpairedSurrogatesAreHashedAsQuestionMarksAndPairsWhole) {
    type(QString::fromUtf8("\xc3\xa9\xe2\x82\xac"));  // two and three bytes
    EXPECT_EQ(m.utf8ByteCount(), 5);
    type(QString::fromStdU16String({u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}));
    EXPECT_EQ(m.utf8ByteCount(), 4);
    ASSERT_TRUE(test::waitUntil([&] { return computations == 1; }));
    EXPECT_EQ(m.hashes(), digestsOf("a?b?"));
    EXPECT_EQ(m.utf8ByteCount(), 4);

    QString text;
    std::string utf8;
    for (int i = 0; i < 100'000; ++i) {  // long enough for a slice of the text to end inside a pair
        text += QString::fromUtf8("x\xf0\x9f\x98\x80");
        utf8 += "x\xf0\x9f\x98\x80";
    }
    type(text);
    EXPECT_EQ(m.utf8ByteCount(), 500'000);
    ASSERT_TRUE(test::waitUntil([&] { return computations == 2; }));
    EXPECT_EQ(m.hashes(), digestsOf(utf8));
    EXPECT_EQ(m.utf8ByteCount(), 500'000);
}

TEST_F(TextMode, ACancelledOrSupersededComputationPublishesNothing) {
    // Large enough that the computation is still running when it is cancelled.
    const QString large(64 << 20, QLatin1Char('a'));
    type(large);
    test::processEventsFor(200ms);  // past the pause: the computation is running
    m.cancelHashing();
    test::processEventsFor(1500ms);
    EXPECT_EQ(computations, 0);
    EXPECT_TRUE(m.hashes().empty());

    type(large);
    test::processEventsFor(200ms);
    type(QStringLiteral("final"));  // supersedes the running one
    ASSERT_TRUE(test::waitUntil([&] { return computations == 1; }));
    test::processEventsFor(300ms);
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(m.hashes(), digestsOf("final"));
}

}  // namespace
}  // namespace orlinde
