// The UTF-16 plausibility score, the encoding detection built on it and the validity test of
// UTF-16 lines, each against the plain reference decoder; validity and the decoded code
// points also against the UTF-8 form the loader turns UTF-16 lines into.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ReferenceUTF16.h"
#include "UTF8Encoding.h"
#include "checksumlist/ChecksumListLoading.h"

namespace cms = orlinde::ChecksumListService;
namespace ref = orlinde::fuzz::reference;
using orlinde::UTF16ByteOrder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::vector<std::uint8_t> swapped(bytes.begin(), bytes.end());
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }

    for (const UTF16ByteOrder order : {UTF16ByteOrder::littleEndian, UTF16ByteOrder::bigEndian}) {
        const std::vector<char16_t> units = ref::codeUnits(bytes, order);
        const std::vector<ref::Token> tokens = ref::decode(units);
        const std::int64_t score = cms::utf16PlausibilityScore(bytes, order);
        FUZZ_CHECK(score == ref::score(tokens));
        // The same units read in the other order from byte-swapped input.
        const UTF16ByteOrder other = order == UTF16ByteOrder::littleEndian
                                         ? UTF16ByteOrder::bigEndian
                                         : UTF16ByteOrder::littleEndian;
        FUZZ_CHECK(score == cms::utf16PlausibilityScore(swapped, other));

        const bool valid = cms::isValidUTF16(units);
        const std::optional<std::string> utf8 =
            orlinde::utf8FromUTF16(std::u16string_view(units.data(), units.size()));
        FUZZ_CHECK(valid == ref::isValid(tokens));
        FUZZ_CHECK(valid == utf8.has_value());
        if (valid) {
            std::size_t position = 0;
            for (const ref::Token& token : tokens) {
                FUZZ_CHECK(position < utf8->size());
                const orlinde::UTF8Step step = orlinde::decodeUTF8At(*utf8, position);
                FUZZ_CHECK(step.wellFormed && step.codePoint == token.value);
                position += step.length;
            }
            FUZZ_CHECK(position == utf8->size());
        }
    }

    const std::optional<UTF16ByteOrder> detected = cms::detectUTF16Encoding(bytes);
    FUZZ_CHECK(detected == ref::detect(bytes));
    if (std::find(bytes.begin(), bytes.end(), 0) == bytes.end() && detected) {
        // Without a zero byte only a byte-order mark makes UTF-16.
        FUZZ_CHECK(size >= 2 && (data[0] == 0xFF || data[0] == 0xFE));
    }
    return 0;
}
