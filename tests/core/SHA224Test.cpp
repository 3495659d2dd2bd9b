/*
 * Holds each SHA-224 variant to published digests, then to the portable variant on random inputs,
 * and does the same with published digests for SHA-256, which shares the compression. The variant
 * is a test parameter: SetUp skips those that cannot run here, and the bodies pass GetParam() to
 * the engines they build. Messages go in whole and cut into pieces, because the buffering between
 * updates can go wrong where the compression is right. Separate tests cover the choice of the
 * default engine and reading a digest in the middle of a message, where the original must be able
 * to go on.
 */
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AgreementCases.h"
#include "PortableEngineSwitch.h"
#include "TestBytes.h"
#include "engines/DigestEngine.h"
#include "engines/EngineSelection.h"
#include "engines/sha224/SHA224.h"

namespace orlinde {

// Test output names the variant rather than dumping its bytes.
void PrintTo(SHA224Variant variant, std::ostream* out) {
    *out << variantName(variant);
}

namespace {

using test::asBytes;

// Both views point at string literals, which last for the whole program. The message has two
// digits to a byte, and an empty one stands for the empty message.
struct HexVector {
    std::string_view message;  // hexadecimal
    std::string_view digest;
};

// NIST CAVP, SHAVS byte-oriented vectors, SHA224ShortMsg.rsp: every entry, Len = 0 to 512 bits.
constexpr HexVector cavpShortMessages[] = {
    {"", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
    {"84", "3cd36921df5d6963e73739cf4d20211e2d8877c19cff087ade9d0e3a"},
    {"5c7b", "daff9bce685eb831f97fc1225b03c275a6c112e2d6e76f5faf7a36e6"},
    {"51ca3d", "2c8959023515476e38388abb43599a29876b4b33d56adc06032de3a2"},
    {"6084347e", "ae57c0a6d49739ba338adfa53bdae063e5c09122b77604780a8eeaa3"},
    {"493e14623c", "7f631f295e024e74552083245ca8f988a3fb65680ae97c3040d2e65c"},
    {"d729d8cd1631", "342e8e6b23c1c6a54910631f098e08e836259c57e49c1b1d023d166d"},
    {"cbf2061e10faa5", "3aa702b1b66dc57d7aec3ccdbdfbd88592d7520f843ba5d0fa481168"},
    {"5f77b3664823c33e", "bdf21ff325f754157ccf417f4855360a72e8fd117d28c8fe7da3ea38"},
    {"10713b894de4a734c0", "03842600c86f5cd60c3a2147a067cb962a05303c3488b05cb45327bd"},
    {"006470d57dad9893dc03", "c90026cda5ad24115059c62ae9add57793ade445d4742273288bbce7"},
    {"6f29ca274190400720bba2", "ac53157947aa4b2a19089182382a4363d182dd8e4ca79cd8571390be"},
    {"17e8556176fcca2addbdde29", "cc6ad0488db0222066f740557b5758a19b30372b302332295d8c3aff"},
    {"dbf163601db9a122a4026824de", "9849845f4e47e1ece9a1c1e01a0d896ffea61c6c8894a75a11ce5f49"},
    {"5e1ef2ad86ceaf5439fe87d2ec9b", "223c5d5d4a0116b32cea044f9af0fe44babea1c5ab201502591bcd5f"},
    {"65f3b9866fb8002b53cfaf806f702f", "b1e0806a218d593821fde8e9eacc44ab5287c32209a94f011ab66b75"},
    {"b776708ffb91b3515ac46598ab9fa796",
     "427311b1d7ab2488791c4deeb4251d783fe5f9806bfdfb5188c5443d"},
    {"a4bc10b1a62c96d459fbaf3a5aa3face73",
     "d7e6634723ac25cb1879bdb1508da05313530419013fe255967a39e1"},
    {"9e8f3c6645c1749b55c50d2018ce40dc2427",
     "2f5a583bf588c8988a572d128a95bea5ef1b66780a7d4be9c29efc31"},
    {"2db6d207c0b7d9117f24d78ee59abf2f316978",
     "35681fce28307cae19522c23cbd4a77969347f7d8ee4a3088ba90ada"},
    {"3df5e7f399f6dd61a12a9d4e9464fc4997c1f37b",
     "a3e68076e30751085a843a6cbfbf0f3dee63d9c4219c914372e50b28"},
    {"65781d018f27ca0c72a9fa9ab4648ed369646dd3ce",
     "d15ef0d872d02da6427b8d0349dea2f204e67133b7365b4b150efc3c"},
    {"af48eeddd93fee69d1bd7de428a63986011d10945eaf",
     "b89d428ee42e397cf11029ecbb27baddd036c8938f51c8ab56b875ac"},
    {"df2bf0d5f9c994ac69d78baa0d512eceb74d8a047531c1",
     "db8e1ce68c8c6b84d6db755c2b8bf54f3c4b081a881efcddaf303294"},
    {"48d2f20955ea2d13433c20bc0404eb2e6ad79ed28f7cb4c0",
     "3617cc3179f8b59adce181eebeed5e2763f62650949224a67e53694b"},
    {"218f74a42d3a47ef3b806601fba024b078cbff4e4b85772e0e",
     "b5f40b95dcc363b97e9d00b67c5d7c37f17ab563297d2d67a4df20c9"},
    {"ef55b1e797000b04fcdb9b3021b09327e3b4e269d20cabdf418f",
     "827b223d51240c2e3271c534c19c5637b6fe10083e85bcf06761ef21"},
    {"96df4387dc2c40297043bea36483f65e4eb1e07e93359cb7e68610",
     "98e430a63fcdedafc9419010f7f59a4d816a45b4f973beb62530ff8c"},
    {"3ec0aa8d30d5ed825b77dc7095f421b1e608158797a377ff8bed641b",
     "3108321eb7ff857f6aae69101b937f32a51ea279a6c14ba5232ac8c1"},
    {"8b0239712039f077ce323b35f4e306787b9b35270096e57735cff45d84",
     "a5c740d3ce46bb2e0a048488f2b0605c6d0ca0ea2f382d043d13db97"},
    {"044be30167a9758c46c727921dc4eb4e0dcb965623423e6fdd44e7a4ea52",
     "6eb78313c743ea8769d8340f284dda6ded64a1db64392f21abb82c5c"},
    {"57f6118bacce47ecc31ce8b0c083d3c9219e0dbe9e4fbea154537c41231acc",
     "0dbb53c866d63af44c222c76c825df0e379dcedfb958db03b6fd29a5"},
    {"fe1f0fb02c9011f4c8c5905934ed15136771737ce31c5859e67f235fe594f5f6",
     "bbeaacc632c2a3db2a9b47f157ab54aa27776c6e74cf0bcaa91b06d5"},
    {"14fb01ae9d6015ecb3e56d6ecdfa4bc0533186adf8457f5e4a5c57c687895f3d"
     "b3",
     "178272c7d7cc71b15074c27e3b7997d4a3ba99626986a1a16cf30030"},
    {"ff6c49712f044f4063c14125c0cdfba18ed8b7138453768a45dfa2d82a05f1e8"
     "4227",
     "403284c888a7280bc8bfc25f0c34182cd378306a21a1404d4e1c40cf"},
    {"f900bd7e0117247f97c8fc7a665c76a35f571c3366571d6c4a3ee5d7fb93f1d1"
     "f726e2",
     "48235b9820d66d8885faabf6a9ede63ba2a21b6177e987a33242373e"},
    {"42d38188ac49440cfefb77db975e083e6b22348c4c67f0f8692e88ad140d861d"
     "c828d595",
     "615344f890e5bcf71b5efe39de1fc942ba1fe30dd9e9146adb6a41bf"},
    {"74fdd7d958b8ae7c2c3c5cff4266dfb2b3b842c9f59ecbbcaff575edcbcda08c"
     "cd6e08b764",
     "66d7d6c54fc7775a0ba845ba3e11719fa535b9289f20b098c5f7a342"},
    {"934416dd0581e22f2bfbece7bb64afe820451fa21342df7e6f9fb37c4103381a"
     "1f7cd379bcc4",
     "fae8f1aa22def4dbaa814c5b0babdec43394951792c937050d2963a6"},
    {"102401c84a716ae72579c6ae79c359ea309ffd95abffae4c61884c03c9e99df7"
     "7b6c92e492cacb",
     "8f34812d57a16ef8a51ad987660c5f8623e0fa9d89846e28d46d14d9"},
    {"79bc8fb60f85d15a2386566e3e7314df284533085add1c7bb6ead3ff760c86d5"
     "633a66404761b544",
     "65c54014cfa30f0bc27d1c6efa96ae8481f4c2505bff272956eab0df"},
    {"db3121ea71294983b185207a9d8de3e484a66c0431bf07c962eb82977c4f834b"
     "7c3f1e7931a4a7f7a9",
     "9316d2f021c2913d63a7e66924c87c161c3cfde0ea7ba07f54772862"},
    {"0dd51aa660c5cb4b7f78c46852c1db8707ab451c1367b6187388c8bb3873a1aa"
     "4210d0414cc6792a29a7",
     "31989e7a62a5132a5070d77250d8904bb82d457dc63469d06b50185e"},
    {"487fd2e5b694b7071d3789a258a51e8604dc0d3e8f5d62f39131968e602abe1d"
     "df6b0278962a512408b553",
     "e798683438284626d710877d9eea3a0e02f349fc43acb7f9f8f9e81c"},
    {"11183bdebfef58e4da5b1cb73be0d30b20da304d8659d921da2e270fd1462679"
     "9537e4d12119e809ee97004a",
     "96870657d6cb668be3995aa8bd31df77840d1d1915d72482e83b6b2c"},
    {"a239de5c8e2644e8f030d94d98f1a30664e6fd961dc2977a9c08be5c31d8de89"
     "450945a53d79299ea2a1edde7f",
     "e99743d4fd26c8800c36a67b6762247c29da6b62794123c59de06dc0"},
    {"917c4577aa6b0f9df49999fc1c958cb09b7fd5fc80be949670f03545eb27dcae"
     "d052076b24f96f5e0f2e2f4527c0",
     "7ecd693d4d9cf43929464698efa0bac33c2e1424f816edc769260978"},
    {"c3f1e735a6741aa481ad577a98dbac1f03cc80ea0dae1b94db2369ed4e93facd"
     "29c64e4e77b25038279120bdfa3715",
     "86f0d89d8e14fd8b6606412d71a7a54a347b304ea5d49c208f2266ab"},
    {"de4fbfd553cdf37019f25afa82dc6b9970f4bb1ebbc37f80d3084c88a70722cd"
     "c523a9e3c2afbad0dc0221bfdec9a2f9",
     "4c5262acb4a2a44eaa9bc6757024fb202ef4d5a7a16fa37252a422b5"},
    {"db2e2eb636610cf42e9b33433acce1b3b925949f297dd83199f45d2861d64cd9"
     "10c2db74a60b2089045e22cba0a536137d",
     "16bf4e45bcdc60447c68dcb30e6b08f55ce9f4124a29cf1f9a9d065d"},
    {"a8e729d336d5d6ac50e1e22f0b193b66e26042fc6459214129875e740ab2b142"
     "918c138aaf941863ad3b7e6065450613b273",
     "452bf2e5ebfc4e451cc434bc09e2a10032eed0b7627cf55e7e5ed0e2"},
    {"d05317d4b535f9d10f739d0c2dedf3ffb090c1ad9d205089b1346693f58273c4"
     "925c0face57ba45ad6fc687c66a88fc78878be",
     "4f03c439e097b51b00e314f675937c4d911505859fb7ab16adc65e44"},
    {"26bb4ed4f0424c60fe4212ff8c955e89e2f553a7d7701be59416d2089af59fa1"
     "074724e214e919b1e30f33fb78374b4b055bbc9b",
     "e7c899e27009d4dc77c2d300f191b757e52c9e7eac4b023bfab2b52a"},
    {"f015ec83944f03292463c4345fdb1c26d1ea07645facbc9520ae244b6eb191e5"
     "3dabadb4ac0fb15cda4ed77dfb9e1193abfafb1b81",
     "459e40b3fbd612912f0217c60099379ce077cd02505871b0c9c14e7a"},
    {"0786706f680c27b792d054faa63f499a8e6b5ddb90502946235bf74c022d772c"
     "809cb4171bfa4791539aca1abd91900e53ba93ca0efd",
     "fadebab7c3d0fb8e97e429b79083087735e4ab385a789521260ef3ad"},
    {"445e8698eeb8accbaac4ffa7d934fffd16014a430ef70f3a9174c6cfe96d1e3f"
     "6ab1377f4a7212dbb30146dd17d9f470c4dffc45b8e871",
     "4c7ae028c0fe61f2a9cada61fae30685b77f04c6442576e912af9fa6"},
    {"52839f2f0853a30df14ec897a1914c685c1ac21470d00654c8c37663bfb65fa7"
     "32dbb694d9dd09ced723b48d8f545846ba168988b61cc724",
     "2f755a57674b49d5c25cb37348f35b6fd2de2552c749f2645ba63d20"},
    {"5fe8c2072d8900287ccaf07f3f66b0c22acd3e0bb91d9573754e19e373ac3527"
     "1d8b43443436ac0c162850ef3d7f281409ad29a9bf716c77d1",
     "42909757f6e229f69f04cc7a863c4e70e48c7c3575057b455c959775"},
    {"e8064d83f3d643af8718c87e3ccd6a9733685eac61d572a22ab943f232fcb04f"
     "70858e8984449db14a76bb7eaf2458efc3ed2a32100622c52b7f",
     "1a1d8ed54cb45c97bc970754b43eb93d9eabde4c7b07f76ad82d8ede"},
    {"87c9a517e28d1bb54ad20fca76460efd894d7786e68ee8d746b2f68208682157"
     "c8ad06cc324ad7a3189e09c6c39d4c768719c0a49a41669f2767d5",
     "605977cf87b9b309bbddaaa64e528ace66b04df9f72c0e7ec88be1da"},
    {"59fdac3b6b32039291801c7d6f46ede8d26dc5b7a192e007116739b617569f25"
     "23680b3c0b6631af453e55805aa760c6970833ac06963bbc9dbd455e",
     "e9f0cb1dc8337e906385892f2348a8ba4412318ecad9b96e3711531f"},
    {"30350a4df0b58ff49c0fa09e426fcd7007b290c760c825c1855d9b0023b82caa"
     "51e3cab4c60cfa61492be50568e5ac0f6db0fd468e39e4536403e3809f",
     "776cc6636c02408fbf65ace73ae80017108b917c16c5a912fd860241"},
    {"ef797a0d43c30b4fe1014bdb9420879c2ff845d27e73d55a7df22930c8ece732"
     "53d8bb265b4ef2ff9c69455cc56ff25229b4126bb7bb26ee2c9ff36187b1",
     "f5b9ffb102affac352a4a535a00f89b06c268cf4881d712668906025"},
    {"716944de41710c29b659be10480bb25a351a39e577ee30e8f422d57cf62ad95b"
     "da39b6e70c61426e33fd84aca84cc7912d5eee45dc34076a5d2323a15c7964",
     "61645ac748db567ac862796b8d06a47afebfa2e1783d5c5f3bcd81e2"},
    {"a3310ba064be2e14ad32276e18cd0310c933a6e650c3c754d0243c6c61207865"
     "b4b65248f66a08edf6e0832689a9dc3a2e5d2095eeea50bd862bac88c8bd318d",
     "b2a5586d9cbf0baa999157b4af06d88ae08d7c9faab4bc1a96829d65"},
};

// SHA224LongMsg.rsp: its first two entries, Len = 1304 and 2096 bits.
constexpr HexVector cavpLongMessages[] = {
    {"f149e41d848f59276cfddd743bafa9a90e1ee4a263a118142b33e3702176ef0a"
     "59f8237a1cb51b42f3ded6b202d9af0997898fdd03cf60bda951c514547a0850"
     "cec25444ae2f24cb711bfbafcc3956c941d3de69f155e3f8b10f06db5f37359b"
     "772ddd43e1035a0a0d3db33242d5843033833b0dd43b870c6bf60e8deab55f31"
     "7cc3273f5e3ba747f0cb65050cb7228796210d9254873643008d45f29cfd6c5b"
     "060c9a",
     "9db6dc3a23abd7b6c3d72c38f4843c7de48a71d0ba91a86b18393e5f"},
    {"c39147fad02c6ed5876eb3257837c3f456008694fac94932aa521bae9c8e77ab"
     "b65524e298595abbdc5b261e9c9f0f86359dfa584bf94b740eb54d09bba6d4ad"
     "652421adf50605a170ce4a4478204e831679f1d4b61db1c9735114e595cb47ae"
     "58670403f01bb8b0c92de64013a3c6137efc33b0421dc45b638e38eb33e617d6"
     "1884968e8f80bb1071e1c3b97611c15cf78e8793f8e1c95265d480c29ce08d4c"
     "2ce59ff3dc1e56e8f053a958a75085890897b625de520bd6028bb512d89ff139"
     "1cf0e7dddfdbd160ccea5fc5b04a5ac03a7f890fff56d10dc01b9f85f00d8bc4"
     "710f35f29fa073a28f0dafa798e58a2913aec5f960d662222aed06c1eb11a216"
     "b2a952da2456",
     "2b05b170d4976409f23ce885a0a2c0a943226688d4f5bbaf35fabb46"},
};

// sha224sum (GNU coreutils 9.1) of patternBytes(length). Up to 55 pending bytes the padding
// fits one final block, from 56 it takes two; 64 ends on a block boundary.
struct PatternDigest {
    // The length is the argument for test::patternBytes, so an entry holds only as long as that
    // function yields the same bytes.
    std::size_t length;
    std::string_view digest;
};
// The padding needs at least nine bytes, one marker and eight for the length: 55 + 9 is exactly
// 64, while 56 + 9 is 65 and spills into a second block. 10007 is 156 blocks and 23 bytes, a long
// run of whole blocks with a partly filled one at the end.
constexpr PatternDigest patternDigests[] = {
    {55, "8991dfba74284e04dc7581c7c3e4068ff6cb7a63733361429834bb56"},
    {56, "2b2cd637c16ad7290bb067ad7d8fd04e204fa43a84366afc7130f4ef"},
    {63, "049e8dd7eab3378ce9f823bfb569e5b270235d4b7f9623606971998f"},
    {64, "c37b88a3522dbf7ac30d1c68ea397ac11d4773571aed01ddab73531e"},
    {65, "114b5fd665736a96585c5d5837d35250aed73c725252cbf7f8b121f6"},
    {10007, "62470fceb696def8693e2ab2e5fed52f102e0e476b33a2fae9a2155f"},
};

// Finds the digest by exact length. The copy tests call it with their cut and with the full input
// size, so both have to be in the table above.
std::string_view patternDigest(std::size_t length) {
    for (const PatternDigest& entry : patternDigests) {
        if (entry.length == length) {
            return entry.digest;
        }
    }
    // Records the failure but does not stop the test, so a value must still be returned; the empty
    // one cannot equal a real digest, and the caller's comparison fails as well.
    ADD_FAILURE() << "no oracle digest for " << length << " bytes";
    return {};
}

// Hashes the message in one update, with no cuts. The default variant matters: the agreement test
// leaves it out to get the portable result that the other variants are measured against.
std::string sha224(ByteView bytes, SHA224Variant variant = SHA224Variant::portable) {
    SHA224 engine(variant);
    engine.update(bytes);
    return engine.finalize();
}

// Each variant this build and processor can run; the others are reported as skipped.
class SHA224EveryVariant : public testing::TestWithParam<SHA224Variant> {
protected:
    // Runs before each test body of this suite. GTEST_SKIP returns from here and the framework
    // then leaves out the body, so a variant the processor lacks is not executed at all.
    void SetUp() override {
        if (!variantRuns(GetParam())) {
            // Names what the variant needs and then tells the two causes apart: accelerated
            // engines were built but the processor lacks the feature, or this build has none of
            // them.
            GTEST_SKIP() << variantName(GetParam()) << " needs " << variantRequirement(GetParam())
                         << (acceleratedEnginesBuilt() ? ", which this processor lacks"
                                                       : "; this build has no accelerated engines");
        }
    }

    // Every split plan must give the same digest as the expected one.
    void expectInEveryCut(ByteView bytes, std::string_view expected) const {
        for (const test::SplitPlan& plan : test::splitPlans(bytes.size())) {
            // A new engine for each plan, so that nothing buffered or finalized under one cut can
            // reach the next.
            SHA224 engine(GetParam());
            test::feedInPieces(bytes, plan, [&](ByteView piece) { engine.update(piece); });
            // The plan's name goes with the failure, because the same message and digest are tried
            // with many cuts and the cut is what tells the runs apart.
            EXPECT_EQ(engine.finalize(), expected) << plan.name;
        }
    }
};

// FIPS 180-4 examples (NIST CSRC example values): one block, two blocks, the empty message
// and a million 'a'.
TEST_P(SHA224EveryVariant, FipsExamples) {
    struct Example {
        // Owns its text, unlike the views in HexVector, because the million-letter message is
        // built at run time and has no literal to point at.
        std::string message;
        std::string_view digest;
    };
    // The 56-letter message is the shortest length whose padding no longer fits the same block:
    // with nine more bytes it comes to 65, hence two blocks. The million letters make exactly
    // 15625 blocks, so the padding there gets a block of its own.
    const Example examples[] = {
        {"abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
        {"", "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f"},
        {std::string(1'000'000, 'a'), "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    };
    for (const Example& example : examples) {
        // Shortens the trace to 16 characters, or the long message would put a million letters
        // into a failure report.
        SCOPED_TRACE(example.message.substr(0, 16));
        // The whole message goes first, so if this passes and the cut runs fail, the fault lies in
        // how pieces are buffered and joined and not in the compression.
        EXPECT_EQ(sha224(asBytes(example.message), GetParam()), example.digest);
        expectInEveryCut(asBytes(example.message), example.digest);
    }
}

TEST_P(SHA224EveryVariant, CavpByteOrientedMessages) {
    // The two tables are arrays of different lengths and therefore of different types. Wrapping
    // each in a span gives them one type, which the braced list needs for a single loop.
    for (const std::span<const HexVector> vectors :
         {std::span<const HexVector>(cavpShortMessages),
          std::span<const HexVector>(cavpLongMessages)}) {
        for (const HexVector& vector : vectors) {
            // Two hex digits make a byte, so the first long message, with 326 digits, is reported
            // as 163 bytes, which are the 1304 bits of its entry.
            SCOPED_TRACE(testing::Message() << vector.message.size() / 2 << " bytes");
            // Decoding and hashing stay in one expression so that a temporary holding the decoded
            // bytes outlives the call that reads them. Storing only the view from asBytes in a
            // variable would leave it dangling.
            EXPECT_EQ(sha224(asBytes(test::bytesFromHex(vector.message)), GetParam()),
                      vector.digest);
        }
    }
}

TEST_P(SHA224EveryVariant, BlockBoundariesAndCuts) {
    for (const PatternDigest& entry : patternDigests) {
        SCOPED_TRACE(testing::Message() << entry.length << " bytes");
        // Runs the lengths around a block's end through every split plan, so that the choice
        // between one and two padding blocks is tested with different histories of the buffer.
        expectInEveryCut(test::patternBytes(entry.length), entry.digest);
    }
    // The tests above use SHA224 directly; this goes through the DigestEngine interface, to show
    // that the factory builds the requested variant and reports its name. The 65 bytes are one
    // whole block and one byte still pending.
    const auto engine = makeSHA224DigestEngine(GetParam());
    engine->update(test::patternBytes(65));
    EXPECT_EQ(engine->finalizedHex(), patternDigest(65));
    EXPECT_EQ(engine->implementationName(), variantName(GetParam()));
}

// Random inputs reach lengths and cuts that the fixed tables do not list. The expected digest
// comes from the portable variant, which is itself held to the published digests by the tests
// above, so agreement here extends their reach.
TEST_P(SHA224EveryVariant, AgreesWithThePortableEngineOnRandomInputs) {
    const test::AgreementCases agreement(0x5A224u);
    for (const test::AgreementCase& c : agreement.cases()) {
        // No variant is passed, so this is the portable result. When the parameter is portable
        // too, the whole-message check repeats the same computation, and only the run in pieces
        // adds something.
        const std::string expected = sha224(c.input);
        SHA224 pieces(GetParam());
        test::feedInPieces(c.input, {"random", c.pieces}, [&](ByteView p) { pieces.update(p); });

        // ASSERT stops at the first disagreement, since a broken variant would probably fail on
        // many cases and bury the first one. The word "whole" in the message tells this check from
        // the one on the pieces.
        ASSERT_EQ(sha224(c.input, GetParam()), expected) << c.describe() << ", whole";
        ASSERT_EQ(pieces.finalize(), expected) << c.describe();
    }
}

// SHA-256 runs on the same compression from its own initial value and reads all eight words:
// the FIPS 180-4 examples (one, two and the 896-bit message's two blocks, the empty message, a
// million 'a'), and sha256sum (GNU coreutils 9.1) of patternBytes(length) where the padding
// takes one final block, two, or none of the message's.
TEST_P(SHA224EveryVariant, SHA256Digests) {
    struct Example {
        std::string message;
        std::string_view digest;
    };
    // Turns the pattern into a std::string so that it fits the same table as the text examples.
    // Building it from iterators keeps zero bytes, which a construction from a C string would take
    // as the end.
    const auto pattern = [](std::size_t length) {
        const std::vector<std::uint8_t> bytes = test::patternBytes(length);
        return std::string(bytes.begin(), bytes.end());
    };
    // These digests have 64 digits for eight words where SHA-224 has 56 for seven, so the last
    // word is checked only here. The 112-byte message with its nine bytes of padding comes to 121
    // and fits two blocks; 55 fits one, 56 needs two, and 64 leaves the padding a block to itself.
    const Example examples[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {pattern(55), "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {pattern(56), "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {pattern(64), "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {pattern(65), "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(testing::Message() << example.message.size() << " bytes");
        for (const test::SplitPlan& plan : test::splitPlans(example.message.size())) {
            // Takes the same variant parameter as SHA224, so a variant whose compression is right
            // only for the SHA-224 initial value would be found here.
            SHA256 sha(GetParam());
            test::feedInPieces(asBytes(example.message), plan,
                               [&](ByteView piece) { sha.update(piece); });
            EXPECT_EQ(sha.finalize(), example.digest) << plan.name;
        }
        // A second engine takes the message whole through the interface, apart from the cut runs
        // above.
        const auto engine = makeSHA256DigestEngine(GetParam());
        engine->update(asBytes(example.message));
        // The order matters: finalizedHex reads the digest and leaves the engine running, so
        // finishedHex must still give the same one. finishedHex comes last, and no digest is asked
        // of the engine after it.
        EXPECT_EQ(engine->finalizedHex(), example.digest);
        EXPECT_EQ(engine->finishedHex(), example.digest);
        EXPECT_EQ(engine->implementationName(), variantName(GetParam()));
    }
}

// Lists all variants, not only those that run here, so that the missing ones show up as skipped
// instead of vanishing from the results.
INSTANTIATE_TEST_SUITE_P(Variants, SHA224EveryVariant,
                         testing::ValuesIn(allVariants<SHA224Variant>()),
                         [](const testing::TestParamInfo<SHA224Variant>& param) {
                             std::string name(variantName(param.param));
                             // GoogleTest does not accept a hyphen in the name of a parameterized
                             // test, so it is taken out of the variant's name. Two variants that
                             // differed only by a hyphen would then clash.
                             std::erase(name, '-');
                             return name;
                         });

// Comparisons and the ORLINDE_ENGINES=portable runs rely on getting the reference when it is
// forced, and otherwise the extensions wherever they run, else the AVX2 schedule.
TEST(SHA224, DefaultEngineIsTheReferenceOnlyWhenForced) {
    // The forced setting is not an argument of the factory, so it is kept outside the engines and
    // could affect tests that run later in the same process. This object is made before the first
    // change and lives until the test ends.
    const test::PortableEngineSwitch restore;
    setPortableEnginesForced(true);
    EXPECT_EQ(makeSHA224DigestEngine()->implementationName(), "portable");

    setPortableEnginesForced(false);
    // Works out the expected choice from what this processor can run, so the test holds on any
    // machine: the SHA extensions win where they run, AVX2 comes next, and portable is left when
    // neither does. A new variant that should be preferred has to be added here in its place.
    const SHA224Variant expected = variantRuns(SHA224Variant::shaExtensions)
                                       ? SHA224Variant::shaExtensions
                                   : variantRuns(SHA224Variant::avx2) ? SHA224Variant::avx2
                                                                      : SHA224Variant::portable;
    EXPECT_EQ(makeSHA224DigestEngine()->implementationName(), variantName(expected));
}

// Cut where the buffer holds a nearly full block, nothing, and one byte.
class SHA224Copies : public testing::TestWithParam<std::size_t> {
protected:
    // Must stay declared before prefix and rest: members are initialized in the order of
    // declaration, and both of those are views into this vector.
    const std::vector<std::uint8_t> input = test::patternBytes(10007);
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be used in
    // a member initializer. The cut may not exceed the 10007 bytes of the input, or first and
    // subspan would go out of range.
    const ByteView prefix = ByteView(input).first(GetParam());
    const ByteView rest = ByteView(input).subspan(GetParam());
};

// Checks that a copied engine has its own state, buffered bytes included: finalizing pads and
// compresses, and if any of that were shared, the original would go on from a spoiled state.
TEST_P(SHA224Copies, FinalizingACopyLeavesTheOriginalRunning) {
    SHA224 engine;
    engine.update(prefix);
    // Copied in the middle of the message, when the buffer holds 55 bytes, none or one, depending
    // on the parameter.
    SHA224 copy = engine;
    EXPECT_EQ(copy.finalize(), patternDigest(prefix.size()));

    engine.update(rest);
    // Matching the digest of the full 10007 bytes proves that the original neither lost its
    // pending bytes nor took in the padding of the copy.
    EXPECT_EQ(engine.finalize(), patternDigest(input.size()));
}

TEST_P(SHA224Copies, DigestEngineReadsWithoutDisturbing) {
    const auto engine = makeSHA224DigestEngine();
    engine->update(prefix);
    EXPECT_EQ(engine->finalizedHex(), patternDigest(prefix.size()));
    // Reads the digest a second time with no update between. Had the first reading left its
    // padding in the running state, this one would differ.
    EXPECT_EQ(engine->finalizedHex(), patternDigest(prefix.size()));

    engine->update(rest);
    // The rest of the message follows both readings, so this also catches a change that shows only
    // when more data arrives.
    EXPECT_EQ(engine->finalizedHex(), patternDigest(input.size()));
}

// A cut added here also needs its digest in patternDigests, or the lookup for the prefix reports a
// failure. The three present ones, 55, 64 and 65, are all in that table.
INSTANTIATE_TEST_SUITE_P(Cuts, SHA224Copies,
                         testing::Values(std::size_t{55}, std::size_t{64}, std::size_t{65}));

}  // namespace
}  // namespace orlinde
