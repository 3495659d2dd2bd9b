// The portable BLAKE3 engine against digests produced by b3sum, an independent implementation,
// and every accelerated variant against both. Regenerate the tables with
// tests/data/generate-blake3-vectors.sh.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "HexEncoder.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/blake3/BLAKE3Context.h"
#include "engines/blake3/BLAKE3Hasher.h"
#include "engines/blake3/BLAKE3Kernels.h"
#include "engines/blake3/BLAKE3Variants.h"
#include "parallel/WorkSharing.h"

namespace orlinde {
namespace {

// Checks BLAKE3 at three levels: whole digests, updates whose bytes are fetched by callbacks, and
// single compression kernels. The digest table for patternBytes inputs anchors the plain tests,
// which drive the C context functions and the default engine. The parameterised suite then runs
// each variant with several thread settings against that table, and against the portable hasher on
// random data where no table entry exists. The kernel tests bypass the tree and compare with
// ol_b3_compress block by block. The selection tests change the forced-portable setting that other
// tests share, so it has to be put back afterwards.
struct KnownDigest {
    std::size_t length;  // of patternBytes input
    // Sixty-four lower-case digits for a 32-byte digest. The tests compare them as text with what
    // the encoder and the engines return, so the letter case matters.
    std::string_view hex;
};

// Ascending: the lengths around block and chunk boundaries and the 2^k-chunk tree shapes.
constexpr KnownDigest knownDigests[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {63, "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"},
    {64, "4eed7141ea4a5cd4b788606bd23f46e212af9cacebacdc7d1f4c6dc7f2511b98"},
    {65, "de1e5fa0be70df6d2be8fffd0e99ceaa8eb6e8c93a63f2d8d1c30ecb6b263dee"},
    {127, "d81293fda863f008c09e92fc382a81f5a0b4a1251cba1634016a0f86a6bd640d"},
    {128, "f17e570564b26578c33bb7f44643f539624b05df1a76c81f30acd548c44b45ef"},
    {129, "683aaae9f3c5ba37eaaf072aed0f9e30bac0865137bae68b1fde4ca2aebdcb12"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2047, "58830fbf51a4423c573b164471690570e544cfe793bead46225664796b4b1467"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4095, "0cdbdde4d038f0509412a5d1c3b1fb767d5e8c8a0eb2aae963fd36d1f544791a"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8191, "bae8dc916e8643c6cf024097237cde1cba35c05b5d84c02834cb6b886edb76d9"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16383, "7529418ecb789a30254899f229522ccde05234d2019c5ec5072bc4685a57658d"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {16385, "1dabe216be2578830263b049de1639f39f05a4da616b9b78c7a5e4e41662fd1f"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {32767, "be214034ea329f1cdc64246946da7c4287d93bd61b68c6c3a634a4345f58ff21"},
    {32768, "162183d1f9184474f5a5c9e6224e66720cdb6523f822e52d9b1efa30893f48f9"},
    {32769, "da589428d9b32c97658a04a21c0c8a38aad2ac402120819d956fd6d62bbfa36e"},
    {65535, "de7d0f4c044c56f56e0c5f7ab247be9491c4520e8688f0f0d25406f46fdfbd03"},
    {65536, "68d647e619a930e7b1082f74f334b0c65a315725569bdc123f0ee11881717bfe"},
    {65537, "7c99f9840a73dfcb6e5bfe4ff6d1558acab7e015640790c26411818bdbe17eca"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
    {131071, "de433db299ce5940eb72f08f509f90fa93e8b8c38e26c927310b4f8b98e2f33c"},
    {131072, "306baba93b1a393cbd35172837c98b0f59a41f64e1b2682ae102d8b2534b9e1c"},
    {131073, "f837d4254d24ba3d50fe3743d46e4af6db5f5d6ab0469197d94e7ba1e906c4d8"},
    {262143, "4fbb10c248894f1b56ec8298555b96e597147150a061b1cf1af19f16dbc0557b"},
    {262144, "d57dc906e20d3fd326ffaa85535500486f46a0979f5a323f028dcabfd381fd4a"},
    {262145, "531c319935cf78f34869faebd865e5748266b1799039103bfb851a680d9ed30c"},
    {524287, "f73390a9be0df966471208839aeb0402a93a45e056fa02998b6eee97bf96a04e"},
    {524288, "b467afa334cd7dedd76e3a9a4b0e8a5ed278713f2f4e220a682aa30c7fcd140b"},
    {524289, "7978ac1ee80f7f7c115d25551f9c54cb3a2974cfcb8f5ab93de706350d143286"},
    {1048575, "f32b849d19684c18c138cf13e29dbadc776f4bc2a56b477680ef546b39ac3f71"},
    {1048576, "74cb441fd087764ca9c3694da742ebe30cbeb3060a17009ca81825c7a8d10343"},
    {1048577, "2f053cd7472cf0cd2f9adaf45c1180255b91b9a865404a63671a0ee5f792ed33"},
};

// b3sum --length 128 of patternBytes(63).
constexpr std::string_view rootBlockOutput =
    "e9bc37a594daad83be9470df7f7b3798297c3d834ce80ba85d6e207627b7db7b"
    "1197012b1e7d9af4d7cb7bdd1f3bb49a90a9b5dec3ea2bbc6eaebce77f4e470c"
    "bf4687093b5352f04e4a4570fba233164e6acc36900e35d185886a827f7ea9bd"
    "c1e5c3ce88b095a200e62c10c043b3e9bc6cb9b6ac4dfa51794b02ace9f98779";

// Searches the table linearly and records a failure if the length is missing. ADD_FAILURE is used
// because gtest's fatal assertions return without a value and so do not compile in a function that
// returns one.
std::string_view knownHex(std::size_t length) {
    for (const KnownDigest& known : knownDigests) {
        if (known.length == length) {
            return known.hex;
        }
    }
    ADD_FAILURE() << "no known digest for length " << length;
    return {};
}

// Lets unique_ptr release a context through the C interface instead of delete, also when a fatal
// assertion leaves a test early.
struct ContextDeleter {
    void operator()(ol_blake3_context* context) const noexcept { ol_blake3_destroy(context); }
};
using Context = std::unique_ptr<ol_blake3_context, ContextDeleter>;

// A null context is recorded as a test failure but still returned, because a fatal assertion is
// not possible in a function that returns a value.
Context newContext() {
    Context context(ol_blake3_create());
    EXPECT_NE(context, nullptr);
    return context;
}

// Reads the digest through a const context, so a test can call it in the middle of hashing and go
// on updating afterwards.
std::string digestOf(const ol_blake3_context* context) {
    std::array<std::uint8_t, 32> digest{};
    ol_blake3_finalize(context, digest.data());
    return HexEncoder::string(digest);
}

void update(ol_blake3_context* context, ByteView bytes) {
    ol_blake3_update(context, bytes.data(), bytes.size());
}

// Snapshots the whole object, any padding included, so that a before and after comparison covers
// each field without naming it. Compare only snapshots of the same context: two contexts with
// equal state may still differ in padding.
std::vector<std::uint8_t> rawBytes(const ol_blake3_context* context) {
    std::vector<std::uint8_t> bytes(sizeof(ol_blake3_context));
    std::memcpy(bytes.data(), context, bytes.size());
    return bytes;
}

// Each length gets a fresh context and a fresh engine, so a wrong digest points to that length
// alone and not to state left by the one before.
TEST(BLAKE3, OneUpdateGivesTheKnownDigest) {
    for (const KnownDigest& known : knownDigests) {
        const auto data = test::patternBytes(known.length);
        Context context = newContext();
        update(context.get(), data);
        EXPECT_EQ(digestOf(context.get()), known.hex) << "length " << known.length;

        // The engine the pipeline drives reports the same digest.
        auto engine = makeBLAKE3DigestEngine();
        engine->update(data);
        EXPECT_EQ(engine->finalizedHex(), known.hex) << "length " << known.length;
    }
}

TEST(BLAKE3, AnySplitGivesTheKnownDigest) {
    for (const KnownDigest& known : knownDigests) {
        const auto data = test::patternBytes(known.length);
        for (const test::SplitPlan& plan : test::splitPlans(known.length)) {
            // With this limit the byte-by-byte plan still covers the table up to 16385 bytes,
            // which is sixteen chunks and one byte; 31744 is the first length it skips.
            if (plan.name == "bytes" && known.length > 20'000) {
                continue;  // a million single-byte updates add time but no new path
            }
            Context context = newContext();
            test::feedInPieces(data, plan, [&](ByteView piece) { update(context.get(), piece); });
            EXPECT_EQ(digestOf(context.get()), known.hex)
                << "length " << known.length << ", " << plan.name;
        }
    }
}

// One context reads out the digest at every table length on its way to the longest; a
// finalisation that disturbed the held-back block or the subtree stack would show up later.
TEST(BLAKE3, FinalizingNeitherChangesTheStateNorEndsHashing) {
    // The last table entry is the longest, 1,048,577 bytes, so this one buffer holds the input of
    // every entry as a prefix.
    const auto data = test::patternBytes(std::end(knownDigests)[-1].length);
    Context context = newContext();
    std::size_t done = 0;
    for (const KnownDigest& known : knownDigests) {
        // Feeds only the bytes between the previous length and this one. Going from 1 to 63, for
        // example, it passes 62 bytes starting at offset 1. The subtraction is unsigned, so a
        // table entry out of ascending order would wrap to a huge count.
        update(context.get(), ByteView(data).subspan(done, known.length - done));
        done = known.length;
        EXPECT_EQ(digestOf(context.get()), known.hex) << "length " << known.length;
        // The second read catches a finalisation that returns the right digest once but alters the
        // state while doing so.
        EXPECT_EQ(digestOf(context.get()), known.hex) << "again at length " << known.length;
    }
}

TEST(BLAKE3, NullAndEmptyArgumentsAreHarmless) {
    std::array<std::uint8_t, 32> out;
    // A non-zero fill, so that the zeros expected below must have been written by the call and
    // cannot be left over from initialisation.
    out.fill(0xAA);
    ol_blake3_finalize(nullptr, out.data());
    EXPECT_EQ(out, (std::array<std::uint8_t, 32>{}));

    // Mid-chunk with a subtree on the stack, so that every field holds something.
    const auto data = test::patternBytes(2049);
    Context context = newContext();
    // 1500 bytes are one whole chunk of 1024 and 476 bytes of the next, which in turn are seven
    // full blocks of 64 and 28 bytes over.
    update(context.get(), ByteView(data).first(1500));
    const std::vector<std::uint8_t> before = rawBytes(context.get());
    // A null pointer with a non-zero length and a valid pointer with length zero are separate
    // cases; neither may touch the context.
    ol_blake3_update(context.get(), nullptr, 100);
    ol_blake3_update(context.get(), data.data(), 0);
    ol_blake3_update(nullptr, data.data(), data.size());
    ol_blake3_finalize(context.get(), nullptr);
    ol_blake3_destroy(nullptr);
    EXPECT_EQ(rawBytes(context.get()), before);

    // The remaining 549 bytes show that the context is still usable after the ignored calls, not
    // merely unchanged.
    update(context.get(), ByteView(data).subspan(1500));
    EXPECT_EQ(digestOf(context.get()), knownHex(2049));
}

// Hashing reads only the first eight output words; the extended output of a one-block input
// checks the other eight and the block counter.
TEST(BLAKE3, CompressionWritesAllSixteenWords) {
    // The input fills 63 of the 64 bytes and the last stays zero as padding. The compression below
    // is still given length 63, which is what tells this block from a 64-byte one ending in zero.
    std::array<std::uint8_t, 64> padded{};
    const auto input = test::patternBytes(63);
    std::copy(input.begin(), input.end(), padded.begin());
    std::uint32_t block[16];
    for (std::size_t i = 0; i < 16; ++i) {
        // Assembles each word with its lowest byte first, whatever the host's byte order: bytes 01
        // 02 03 04 become 0x04030201.
        block[i] = static_cast<std::uint32_t>(padded[4 * i]) |
                   static_cast<std::uint32_t>(padded[4 * i + 1]) << 8 |
                   static_cast<std::uint32_t>(padded[4 * i + 2]) << 16 |
                   static_cast<std::uint32_t>(padded[4 * i + 3]) << 24;
    }
    std::vector<std::uint8_t> output;
    // Each counter yields sixteen words, or 64 bytes, so the two together give the 128 bytes of
    // the expected output. Everything but the counter stays the same between the calls.
    for (std::uint64_t counter : {0u, 1u}) {
        std::uint32_t words[16];
        // The only block of the only chunk is at once its first, its last and the root of the
        // tree, hence all three flags.
        ol_b3_compress(OL_B3_IV.data(), block, counter, 63,
                       OL_B3_CHUNK_START | OL_B3_CHUNK_END | OL_B3_ROOT, words);
        for (std::uint32_t word : words) {
            // Writes the low byte first, the reverse of how the block words were put together
            // above.
            for (int shift = 0; shift < 32; shift += 8) {
                output.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
    }
    EXPECT_EQ(HexEncoder::string(output), rootBlockOutput);
}

TEST(BLAKE3, AllocationFailureMessage) {
    // Builds the error directly, so its code and text are checked without having to make an
    // allocation fail.
    const BLAKE3HasherError error(BLAKE3HasherError::Code::allocationFailed);
    EXPECT_EQ(error.code(), BLAKE3HasherError::Code::allocationFailed);
    EXPECT_STREQ(error.what(), "BLAKE3 could not allocate its hashing context.");
}

// ---- Accelerated variants ----

struct VariantCase {
    BLAKE3Variant variant;
    bool threaded;
    std::size_t threadLimit;  // 0: none given
};

// Forms the test name suffix, which gtest requires to be unique and free of spaces and
// punctuation. The portable variant with threads and a limit of 3 becomes
// "portableThreadedLimit3"; a limit of 0 adds nothing.
std::string caseName(const VariantCase& variantCase) {
    return std::string(variantName(variantCase.variant)) +
           (variantCase.threaded ? "Threaded" : "") +
           (variantCase.threadLimit > 0 ? "Limit" + std::to_string(variantCase.threadLimit) : "");
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of VariantCase;
// otherwise failures would print the raw bytes of the struct.
void PrintTo(const VariantCase& variantCase, std::ostream* out) {
    *out << caseName(variantCase);
}

// Threaded without a limit, with one thread (the caller alone) and with a few: the pieces of
// a large update are then taken by fewer threads than there are pieces.
std::vector<VariantCase> allVariantCases() {
    std::vector<VariantCase> cases;
    // Includes variants this processor cannot run. They are filtered in SetUp, so they appear in
    // the results as skipped instead of vanishing.
    for (BLAKE3Variant variant : allVariants<BLAKE3Variant>()) {
        cases.push_back({variant, false, 0});
        cases.push_back({variant, true, 0});
        cases.push_back({variant, true, 1});
        cases.push_back({variant, true, 3});
    }
    return cases;
}

// The standard fixes the output sequence of mt19937, so a seed printed in a failure message gives
// the same bytes on any platform. Each byte is the low eight bits of one 32-bit draw.
std::vector<std::uint8_t> randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

class BLAKE3Variants : public ::testing::TestWithParam<VariantCase> {
protected:
    // A skip raised here also keeps the test body from running, so the bodies may build engines
    // for their variant without asking again whether it runs.
    void SetUp() override {
        if (!variantRuns(GetParam().variant)) {
            GTEST_SKIP() << "this processor (or this build) cannot run the "
                         << variantName(GetParam().variant) << " variant";
        }
    }

    // Builds a fresh engine on each call and applies the thread limit before any bytes are hashed.
    // A limit of 0 leaves limitThreads uncalled, which is how the unlimited case is tested.
    std::unique_ptr<DigestEngine> engine() const {
        auto made = makeBLAKE3DigestEngine(GetParam().variant, GetParam().threaded);
        if (GetParam().threadLimit > 0) {
            made->limitThreads(GetParam().threadLimit);
        }
        return made;
    }
};

TEST_P(BLAKE3Variants, KnownDigestsInOneUpdateAndInPieces) {
    for (const KnownDigest& known : knownDigests) {
        const auto data = test::patternBytes(known.length);
        for (const test::SplitPlan& plan : test::splitPlans(known.length)) {
            if (plan.name == "bytes" && known.length > 20'000) {
                continue;
            }
            auto split = engine();
            test::feedInPieces(data, plan, [&](ByteView piece) { split->update(piece); });
            EXPECT_EQ(split->finalizedHex(), known.hex)
                << "length " << known.length << ", " << plan.name;
        }
    }
}

// Random bytes at the tree's power-of-two sizes and one off them, cut at random into pieces
// from a byte to several subtrees long, so that runs of whole chunks start at every kind of
// chunk counter and end just before, at and after chunk and subtree boundaries. The portable
// engine takes the same pieces, and both are read out after every piece.
TEST_P(BLAKE3Variants, RandomInputsAndSplitsMatchThePortableEngine) {
    // Not a power of two and not a whole number of chunks: 1953 chunks and 131 bytes.
    std::vector<std::size_t> lengths = {2'000'003};
    // Runs from 1 KiB to 4 MiB. With the sizes one below and one above, that makes 39 lengths
    // besides the first.
    for (std::size_t k = 0; k <= 12; ++k) {
        const std::size_t size = OL_B3_CHUNK_LEN << k;
        lengths.insert(lengths.end(), {size - 1, size, size + 1});
    }
    unsigned seed = 0;
    for (std::size_t length : lengths) {
        // Seeds run from 1 to 40, one per length. The same seed starts one generator for the data
        // and another for the cuts, so length and seed together reproduce a failure.
        ++seed;
        const auto data = randomBytes(length, seed);
        std::mt19937 random(seed);
        // Mostly small or chunk-sized pieces, now and then one long enough for helper threads.
        std::uniform_int_distribution<std::size_t> smallPiece(0, 3 * OL_B3_CHUNK_LEN);
        // Up to 2,560,000 bytes, against 3072 for a small piece. Both ranges start at 0, so empty
        // updates turn up among the others.
        std::uniform_int_distribution<std::size_t> largePiece(0, 2500 * OL_B3_CHUNK_LEN);
        std::bernoulli_distribution takeLarge(0.3);
        // Digests the input in a single update first, so that a mismatch can be told apart: one
        // here means the variant itself is wrong, one in the loop may come from the cutting.
        const std::string whole = [&] {
            auto reference = engine();
            reference->update(data);
            return reference->finalizedHex();
        }();

        BLAKE3Hasher portable;
        auto split = engine();
        std::size_t done = 0;
        while (done < length) {
            const std::size_t wanted = takeLarge(random) ? largePiece(random) : smallPiece(random);
            // Cuts the last piece to what is left, so the loop ends exactly at the length and
            // subspan stays in range.
            const std::size_t piece = std::min(wanted, length - done);
            const ByteView bytes = ByteView(data).subspan(done, piece);
            portable.update(bytes);
            split->update(bytes);
            done += piece;
            // Fatal on purpose: once the two states differ, the following pieces would most likely
            // fail too and bury the first offset that went wrong.
            ASSERT_EQ(split->finalizedHex(), HexEncoder::string(portable.finalize()))
                << "length " << length << ", seed " << seed << ", after " << done << " bytes";
        }
        EXPECT_EQ(whole, HexEncoder::string(portable.finalize())) << "length " << length;
    }
}

// Updates whose threads fetch their own shares: after prefixes that leave the context at a
// chunk boundary, at a held-back full chunk, and in the middle of a chunk (refused), in one
// fetch or several, of lengths around a chunk, a threaded run and a window of pieces. Where
// the engine refuses, the same bytes go through update, and the digest must not show which.
TEST_P(BLAKE3Variants, FetchedUpdatesMatchThePortableEngine) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    struct Case {
        std::size_t prefix;
        std::vector<std::size_t> fetches;
    };
    // Each entry is a prefix passed to update, then the fetches made one after another. In the
    // second entry the 5-byte fetch starts on a chunk boundary but is too short to be fetched, so
    // accepted and refused calls mix within one digest.
    const Case cases[] = {
        {0, {2'000'003}},
        {0, {mib, mib, 5}},
        {0, {OL_B3_CHUNK_LEN}},
        {0, {OL_B3_CHUNK_LEN + 1}},
        {OL_B3_CHUNK_LEN, {8 * mib + 1}},
        {4 * OL_B3_CHUNK_LEN, {17 * mib}},
        {3 * OL_B3_CHUNK_LEN + 1, {mib}},
        {0, {8 * mib, 8 * mib}},
    };
    const VariantCase variant = GetParam();
    // Fetching needs more than one thread: the engine must be threaded, not limited to the caller,
    // and the machine must offer parallelism.
    const bool spreads = variant.threaded && variant.threadLimit != 1 && parallelism() > 1;
    unsigned seed = 100;
    for (const Case& c : cases) {
        std::size_t total = c.prefix;
        for (std::size_t fetch : c.fetches) {
            total += fetch;
        }
        const auto data = randomBytes(total, ++seed);
        BLAKE3Hasher portable;
        portable.update(data);

        auto split = engine();
        split->update(ByteView(data).first(c.prefix));
        std::size_t done = c.prefix;
        for (std::size_t length : c.fetches) {
            SCOPED_TRACE("prefix " + std::to_string(c.prefix) + ", fetch of " +
                         std::to_string(length) + " at " + std::to_string(done));
            const ByteView wanted = ByteView(data).subspan(done, length);
            // Atomic because the callback may run on several threads at once.
            std::atomic<std::size_t> fetchedBytes{0};
            const bool fetched = split->updateFrom(
                [&](std::span<std::uint8_t> into, std::uint64_t offset) {
                    // The offset counts from the start of this fetch, not of the whole input. A
                    // failing ASSERT leaves only the callback, and only because the callback
                    // returns void.
                    ASSERT_LE(offset + into.size(), length);
                    std::memcpy(into.data(), wanted.data() + offset, into.size());
                    fetchedBytes += into.size();
                },
                length);
            const bool atBoundary = done % OL_B3_CHUNK_LEN == 0;
            // Checks the decision both ways. A fetch of 1025 bytes at offset 0 is expected to be
            // taken, one of 1024 is not, and neither is 1 MiB after a prefix of 3073 bytes, since
            // 3073 leaves a remainder of 1.
            EXPECT_EQ(fetched, spreads && atBoundary && length > OL_B3_CHUNK_LEN);
            if (fetched) {
                // A share left out or fetched twice would shift this sum, and so be reported apart
                // from a wrong digest.
                EXPECT_EQ(fetchedBytes.load(), length);
            } else {
                // A refusal must come before any byte is fetched, because the same bytes are then
                // passed to update and must be hashed once.
                EXPECT_EQ(fetchedBytes.load(), 0u);
                split->update(wanted);
            }
            done += length;
        }
        EXPECT_EQ(split->finalizedHex(), HexEncoder::string(portable.finalize()));
    }
}

TEST_P(BLAKE3Variants, AFetchThatFailsReachesTheCaller) {
    const auto data = randomBytes(3 << 20, 7);
    // The local variable hides the member function of the same name within its own initialiser, so
    // this-> is required.
    auto engine = this->engine();
    std::atomic<bool> tried{false};
    try {
        const bool fetched = engine->updateFrom(
            [&](std::span<std::uint8_t> into, std::uint64_t offset) {
                tried = true;
                // Shares that start in the first MiB succeed and later ones throw, so the failure
                // arises while other shares may be complete or still running.
                if (offset >= (1u << 20)) {
                    throw std::runtime_error("the file went away");
                }
                std::memcpy(into.data(), data.data() + offset, into.size());
            },
            data.size());
        // Two outcomes are accepted: the engine refuses without calling the callback, or the
        // callback's exception arrives here with its message intact. A return value of true would
        // mean that missing bytes were hashed.
        EXPECT_FALSE(fetched) << "a failed fetch was taken as digested";
        EXPECT_FALSE(tried.load());
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the file went away");
    }
}

TEST_P(BLAKE3Variants, NamesItsVariantAndThreads) {
    const std::string variant(variantName(GetParam().variant));
    // The name reports the machine's parallelism and ignores a thread limit. With parallelism 8,
    // the cases limited to 1 or 3 threads still expect ", 8 threads".
    const std::string expected = GetParam().threaded && parallelism() > 1
                                     ? variant + ", " + std::to_string(parallelism()) + " threads"
                                     : variant;
    EXPECT_EQ(engine()->implementationName(), expected);
}

// The kernels straight, where no tree would reach: chunk counters whose low word wraps inside
// one call, parents, and counts that are no multiple of the width.
TEST_P(BLAKE3Variants, KernelsMatchThePortableCompression) {
    const ol_b3_kernel_set* kernels = blake3Kernels(GetParam().variant);
    if (kernels == nullptr) {
        GTEST_SKIP() << "the portable variant has no kernels";
    }
    // Must hold count inputs of the largest stride. With sixteen blocks that is 2 * width * 1024
    // bytes, so 32 chunks are enough for widths up to 16; a wider kernel needs a larger buffer.
    const auto input = randomBytes(32 * OL_B3_CHUNK_LEN, 7);
    // Indexed below by whether an input is a single block: one block is hashed as a parent node,
    // three or sixteen as chunk data without a base flag.
    const std::uint32_t flags[] = {0, OL_B3_PARENT};
    for (std::size_t k = 0; k < kernels->kernelCount; ++k) {
        const ol_b3_kernel& kernel = kernels->kernels[k];
        for (std::size_t blocks : {std::size_t{16}, std::size_t{1}, std::size_t{3}}) {
            const std::size_t stride = blocks * OL_B3_BLOCK_LEN;
            const std::size_t count = 2 * kernel.width;
            // Puts the wrap of the low word in the middle of the first group of lanes. For width 8
            // the counter starts at 0xFFFFFFFB, so input 4 gets 0xFFFFFFFF and input 5 gets
            // 0x100000000, where a lost carry would show.
            const std::uint64_t counter = 0xFFFFFFFFull - kernel.width / 2;
            // With increment off, all inputs share the starting counter, and the reference below
            // adds nothing to it.
            for (bool increment : {true, false}) {
                std::vector<std::uint32_t> out(8 * count);
                kernel.hashMany(input.data(), stride, count, blocks, OL_B3_IV.data(), counter,
                                increment, flags[blocks == 1], OL_B3_CHUNK_START, OL_B3_CHUNK_END,
                                out.data());
                for (std::size_t i = 0; i < count; ++i) {
                    // Sixteen words because ol_b3_compress writes its full output; only the first
                    // eight are the chaining value that the kernel returns.
                    std::uint32_t cv[16];
                    std::memcpy(cv, OL_B3_IV.data(), 32);
                    for (std::size_t b = 0; b < blocks; ++b) {
                        std::uint32_t m[16];
                        std::memcpy(m, input.data() + i * stride + b * OL_B3_BLOCK_LEN, 64);
                        // The start flag goes on the first block and the end flag on the last.
                        // With three blocks the middle one has neither; with a single block both
                        // are set together with the parent flag.
                        const std::uint32_t blockFlags = flags[blocks == 1] |
                                                         (b == 0 ? OL_B3_CHUNK_START : 0u) |
                                                         (b + 1 == blocks ? OL_B3_CHUNK_END : 0u);
                        // Input and output are the same array, so each block's result becomes the
                        // chaining value for the next block.
                        ol_b3_compress(cv, m, counter + (increment ? i : 0), 64, blockFlags, cv);
                    }
                    EXPECT_EQ(
                        std::vector<std::uint32_t>(cv, cv + 8),
                        std::vector<std::uint32_t>(out.begin() + 8 * static_cast<long>(i),
                                                   out.begin() + 8 * static_cast<long>(i + 1)))
                        << "width " << kernel.width << ", " << blocks << " blocks, input " << i
                        << (increment ? "" : ", one counter");
                }
            }
        }
    }
}

// The single-block compression against the portable one for every block length and flag
// combination, at counters whose high word is zero, wraps in or is all ones, on random
// chaining values and blocks. The result is written over the chaining value, as the tree does.
// Every compression a set may name is checked, not only the one this processor's sets use.
TEST_P(BLAKE3Variants, SingleBlockCompressionMatchesThePortableOne) {
    const ol_b3_kernel_set* kernels = blake3Kernels(GetParam().variant);
    if (kernels == nullptr) {
        GTEST_SKIP() << "the portable variant has no kernels";
    }
    const std::uint64_t counters[] = {
        0, 1, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCDEF0ull, 0xFFFFFFFFFFFFFFFFull};
    std::mt19937 random(11);
    // The list does not depend on the test parameter, so each variant that has kernels repeats the
    // same checks.
    for (ol_b3_compress_block_fn compressBlock : blake3SingleBlockCompressions()) {
        for (std::uint64_t counter : counters) {
            // Includes both 0 and 64. With 65 lengths, 16 flag values and 6 counters, each
            // compression is compared 6240 times.
            for (std::uint32_t blockLength = 0; blockLength <= OL_B3_BLOCK_LEN; ++blockLength) {
                // Covers every combination of the four lowest flag bits, which in BLAKE3 are chunk
                // start, chunk end, parent and root.
                for (std::uint32_t flags = 0; flags < 16; ++flags) {
                    std::uint32_t cv[8];
                    std::uint32_t block[16];
                    for (std::uint32_t& word : cv) {
                        word = static_cast<std::uint32_t>(random());
                    }
                    for (std::uint32_t& word : block) {
                        word = static_cast<std::uint32_t>(random());
                    }
                    std::uint32_t expected[16];
                    // The reference has to run first, because the next call overwrites cv, its own
                    // input.
                    ol_b3_compress(cv, block, counter, blockLength, flags, expected);
                    compressBlock(cv, block, counter, blockLength, flags, cv);
                    ASSERT_EQ(std::vector<std::uint32_t>(cv, cv + 8),
                              std::vector<std::uint32_t>(expected, expected + 8))
                        << "counter " << counter << ", length " << blockLength << ", flags "
                        << flags;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, BLAKE3Variants, ::testing::ValuesIn(allVariantCases()),
                         [](const ::testing::TestParamInfo<VariantCase>& param) {
                             return caseName(param.param);
                         });

// The engine the pipeline gets: the fastest variant on all processors, unless portable
// engines are forced, and then on the calling thread only.
TEST(BLAKE3Selection, PreferredUnlessPortableIsForced) {
    // The setting outlives this test, so the earlier value is saved here and restored at the end.
    // The checks in between are non-fatal, so a failed one still reaches that last line.
    const bool wasForced = portableEnginesForced();
    setPortableEnginesForced(true);
    EXPECT_EQ(selectedVariant<BLAKE3Variant>(), BLAKE3Variant::portable);
    EXPECT_EQ(makeBLAKE3DigestEngine()->implementationName(), "portable");

    setPortableEnginesForced(false);
    const BLAKE3Variant preferred = selectedVariant<BLAKE3Variant>();
    EXPECT_TRUE(variantRuns(preferred));
    for (BLAKE3Variant variant : allVariants<BLAKE3Variant>()) {
        if (variantRuns(variant)) {
            // Relies on the enumerators being declared from slowest to fastest; a new variant has
            // to be placed accordingly.
            EXPECT_GE(preferred, variant) << variantName(variant);
        }
    }
    // Copies the name while the temporary engine is still alive, since the engine is destroyed at
    // the end of this statement.
    const std::string name(makeBLAKE3DigestEngine()->implementationName());
    // Without a comma, find returns npos and substr keeps the whole name, so this also holds on a
    // machine with a single thread.
    EXPECT_EQ(name.substr(0, name.find(',')), variantName(preferred));
    EXPECT_EQ(name.find(" threads") != std::string::npos, parallelism() > 1) << name;
    setPortableEnginesForced(wasForced);
}

TEST(BLAKE3Selection, AVariantThisProcessorLacksIsRefused) {
    bool anyRefused = false;
    for (BLAKE3Variant variant : allVariants<BLAKE3Variant>()) {
        if (!variantRuns(variant)) {
            anyRefused = true;
            // A null result alone does not mean that a variant is unavailable, since the portable
            // one has no kernels either. The factory's exception below is the clear refusal.
            EXPECT_EQ(blake3Kernels(variant), nullptr);
            EXPECT_THROW(makeBLAKE3DigestEngine(variant, false), std::invalid_argument);
        }
    }
    // Reports a skip instead of a pass when the loop had nothing to check.
    if (!anyRefused) {
        GTEST_SKIP() << "this processor runs every variant";
    }
}

}  // namespace
}  // namespace orlinde
