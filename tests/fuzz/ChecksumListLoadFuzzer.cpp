// Loading a checksum list from arbitrary bytes. Each input is written to a real file and
// loaded by path (encoding detection, either streaming reader, the final unchanged check);
// the same bytes are also streamed through the reader directly in fuzzed chunk sizes; and
// both must agree, outcome for outcome, with a plain reference reading written here from the
// documented rules and limits.
//
// Input: two header bytes, then the list. Header byte 0, bits 0-2, picks the list's file name
// (and so the algorithm hint); bits 3-7 seed the chunk sizes. Header byte 1 from 0xF8 on,
// before a list of at most 16 bytes, repeats that list up to exactly (byte - 0xF7) x 160,000
// bytes (at most 1,280,000), so that the line, length and entry limits and the read after the
// detection prefix are reachable. Such lists take seconds under the sanitizers, hence the
// narrow door, and they are not streamed in chunks.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "ReferenceUTF16.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/ChecksumListParsing.h"
#include "io/FileHandle.h"

namespace {

using namespace orlinde;
using namespace orlinde::ChecksumListService;
using Code = ChecksumListReadError::Code;

// The documented limits, written out rather than taken from the loader.
constexpr std::size_t detectionPrefixBytes = 1'048'578;
constexpr std::size_t utf8LineBytes = 1'048'576;
constexpr std::size_t utf16LineUnits = 524'288;
// Lines and entries are not limited: only the source size and the line length bound a list.

constexpr std::array<const char*, 8> listNames = {
    "list.txt",      "SHA256SUMS",   "b3sums.txt",       "MD5SUMS",
    "checksums.sfv", "files.sha512", "BLAKE3-CHECKSUMS", "CHECKSUMS"};

struct Outcome {
    std::optional<Code> error;
    ChecksumListParseResult result;
};

bool sameOutcome(const Outcome& a, const Outcome& b) {
    if (a.error || b.error) {
        return a.error == b.error;
    }
    const ChecksumListParseResult& x = a.result;
    const ChecksumListParseResult& y = b.result;
    if (x.ignoredLineCount != y.ignoredLineCount ||
        x.unsupportedLineCount != y.unsupportedLineCount || x.warnings != y.warnings ||
        x.entries.size() != y.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < x.entries.size(); ++i) {
        const ChecksumListEntry& e = x.entries[i];
        const ChecksumListEntry& f = y.entries[i];
        if (e.lineNumber != f.lineNumber || e.relativePath != f.relativePath ||
            e.algorithm != f.algorithm || e.expectedHash != f.expectedHash) {
            return false;
        }
    }
    return true;
}

template <typename Load>
Outcome outcomeOf(Load&& load) {
    Outcome outcome;
    try {
        outcome.result = load();
    } catch (const ChecksumListReadError& error) {
        outcome.error = error.code();
    }
    return outcome;
}

// --- The reference reading ---------------------------------------------------------------

struct ReferenceFailure {
    Code code;
};

// Well-formed UTF-8 after Table 3-7 of the Unicode standard, decoded one code point at a time
// to count the bytes where no well-formed sequence starts. A line is its bytes: those bytes are
// opaque characters of a name.
struct ReferenceText {
    std::string text;
    std::size_t illFormedBytes = 0;
};

ReferenceText referenceUTF8(std::span<const std::uint8_t> bytes) {
    std::size_t illFormed = 0;
    std::size_t i = 0;
    // The code point of the well-formed sequence at i and its length, or none.
    const auto sequenceAt = [&](std::size_t at) -> std::optional<std::pair<char32_t, std::size_t>> {
        const unsigned b0 = bytes[at];
        std::size_t length = 1;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (b0 <= 0x7F) {
            return std::pair<char32_t, std::size_t>(b0, 1);
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            low = b0 == 0xF0 ? 0x90 : 0x80;
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return std::nullopt;
        }
        if (at + length > bytes.size() || bytes[at + 1] < low || bytes[at + 1] > high) {
            return std::nullopt;
        }
        char32_t codePoint = b0 & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (bytes[at + k] < 0x80 || bytes[at + k] > 0xBF) {
                return std::nullopt;
            }
            codePoint = codePoint * 64 + (bytes[at + k] - 0x80u);
        }
        return std::pair<char32_t, std::size_t>(codePoint, length);
    };
    while (i < bytes.size()) {
        if (const auto sequence = sequenceAt(i)) {
            i += sequence->second;
        } else {
            ++illFormed;
            ++i;
        }
    }
    ReferenceText decoded;
    decoded.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    decoded.illFormedBytes = illFormed;
    return decoded;
}

// A line with ill-formed bytes belongs to a text list when it is a checksum line (the bytes are in
// its file name), or when it has no control character but the tab and fewer ill-formed bytes than
// others.
bool illFormedBytesAreText(std::span<const std::uint8_t> bytes, const ReferenceText& decoded,
                           std::int64_t lineNumber, ChecksumLineReader reader) {
    std::vector<ChecksumListEntry> entry;
    std::vector<std::string> warnings;
    std::int64_t ignored = 0;
    std::int64_t unsupported = 0;
    reader.process(decoded.text, lineNumber, entry, warnings, ignored, unsupported);
    if (!entry.empty()) {
        return true;
    }
    for (const std::uint8_t byte : bytes) {
        if ((byte <= 0x1F && byte != 0x09) || byte == 0x7F) {
            return false;
        }
    }
    return decoded.illFormedBytes < bytes.size() - decoded.illFormedBytes;
}

class ReferenceLines {
public:
    explicit ReferenceLines(std::optional<HashAlgorithm> hint) : reader_(hint) {}

    void line(std::string_view text) {
        ++count_;
        reader_.process(text, count_, result_.entries, result_.warnings, result_.ignoredLineCount,
                        result_.unsupportedLineCount);
    }

    ChecksumListParseResult& result() { return result_; }
    std::int64_t nextLineNumber() const { return count_ + 1; }
    const ChecksumLineReader& reader() const { return reader_; }

private:
    ChecksumLineReader reader_;
    std::int64_t count_ = 0;
    ChecksumListParseResult result_;
};

void referenceUTF8Lines(std::span<const std::uint8_t> content, ReferenceLines& sink) {
    const auto emit = [&](std::span<const std::uint8_t> bytes) {
        if (bytes.size() > utf8LineBytes) {
            throw ReferenceFailure{Code::lineTooLong};
        }
        const ReferenceText decoded = referenceUTF8(bytes);
        if (decoded.illFormedBytes > 0 &&
            !illFormedBytesAreText(bytes, decoded, sink.nextLineNumber(), sink.reader())) {
            throw ReferenceFailure{Code::unsupportedEncoding};
        }
        sink.line(decoded.text);
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n' && content[i] != '\r') {
            continue;
        }
        emit(content.subspan(start, i - start));
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < content.size()) {
        emit(content.subspan(start));
    }
}

// The code points of a valid UTF-16 line written as UTF-8, which the loader hands on.
std::string utf8Of(const std::vector<fuzz::reference::Token>& tokens) {
    std::string text;
    for (const fuzz::reference::Token& token : tokens) {
        const char32_t c = token.value;
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

void referenceUTF16Lines(std::span<const std::uint8_t> content, UTF16ByteOrder order,
                         ReferenceLines& sink) {
    const std::vector<char16_t> units = fuzz::reference::codeUnits(content, order);
    const auto emit = [&](const std::vector<char16_t>& line) {
        if (!fuzz::reference::isValid(fuzz::reference::decode(line))) {
            throw ReferenceFailure{Code::unsupportedEncoding};
        }
        sink.line(utf8Of(fuzz::reference::decode(line)));
    };
    std::size_t i = 0;
    if (!units.empty() && units.front() == 0xFEFF) {
        i = 1;
    } else if (!units.empty() && units.front() == 0xFFFE) {
        throw ReferenceFailure{Code::unsupportedEncoding};
    }
    std::vector<char16_t> line;
    for (; i < units.size(); ++i) {
        if (units[i] != u'\n' && units[i] != u'\r') {
            line.push_back(units[i]);
            if (line.size() > utf16LineUnits) {
                throw ReferenceFailure{Code::lineTooLong};
            }
            continue;
        }
        emit(line);
        line.clear();
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') {
            ++i;
        }
    }
    if (content.size() % 2 != 0) {
        throw ReferenceFailure{Code::unsupportedEncoding};  // half a code unit at the end
    }
    if (!line.empty()) {
        emit(line);
    }
}

Outcome referenceLoad(std::span<const std::uint8_t> content, std::optional<HashAlgorithm> hint) {
    ReferenceLines sink(hint);
    Outcome outcome;
    try {
        const std::optional<UTF16ByteOrder> order =
            fuzz::reference::detect(content.first(std::min(content.size(), detectionPrefixBytes)));
        if (order) {
            referenceUTF16Lines(content, *order, sink);
        } else {
            referenceUTF8Lines(content, sink);
        }
        outcome.result = std::move(sink.result());
    } catch (const ReferenceFailure& failure) {
        outcome.error = failure.code;
    }
    return outcome;
}

// --- Loading through a real file and through a chunked stream -----------------------------

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        FUZZ_CHECK(n > 0 || (n < 0 && errno == EINTR));
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    FUZZ_CHECK(::close(fd) == 0);
}

// A sequenced-packet socket hands out one written piece per read, so the reader meets exactly
// the chunks chosen here. The socket queues at most ten pieces, so all of them are written
// before reading starts: no second thread, no waiting.
constexpr std::size_t queuedPieces = 10;
constexpr std::size_t chunkedContentLimit = 65'536;

// The initial data and then at most ten pieces, their sizes from a small generator, so that
// CR LF, surrogate pairs and odd bytes fall across boundaries wherever the seed puts them.
std::vector<std::size_t> chunkSizes(std::size_t total, unsigned seed) {
    std::uint32_t state = seed * 2'654'435'761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<std::size_t> sizes;
    std::size_t left = total;
    const std::size_t first = next() % (total + 1);
    sizes.push_back(first);
    left -= first;
    const std::size_t typical = 2 * total / queuedPieces + 1;
    while (left > 0 && sizes.size() < queuedPieces) {
        const std::size_t size = std::min<std::size_t>(left, 1 + next() % typical);
        sizes.push_back(size);
        left -= size;
    }
    if (left > 0) {
        sizes.push_back(left);
    }
    return sizes;
}

Outcome chunkedLoad(std::span<const std::uint8_t> content, unsigned seed,
                    std::optional<HashAlgorithm> hint) {
    const std::vector<std::size_t> sizes = chunkSizes(content.size(), seed);
    int ends[2] = {-1, -1};
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0);
    FileHandle reader(ends[0]);
    {
        const FileHandle writer(ends[1]);
        std::size_t offset = sizes.front();
        for (std::size_t k = 1; k < sizes.size(); ++k) {
            FUZZ_CHECK(::send(writer.descriptor(), content.data() + offset, sizes[k],
                              MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizes[k]));
            offset += sizes[k];
        }
    }
    std::vector<std::uint8_t> initial(content.begin(),
                                      content.begin() + static_cast<std::ptrdiff_t>(sizes.front()));
    const auto total = static_cast<std::int64_t>(content.size());
    const std::optional<UTF16ByteOrder> order =
        detectUTF16Encoding(content.first(std::min(content.size(), detectionPrefixBytes)));
    return outcomeOf([&] {
        return order ? loadUTF16Streaming(reader, total, std::move(initial), *order, hint)
                     : loadUTF8Streaming(reader, total, std::move(initial), hint);
    });
}

void checkLimits(const Outcome& outcome) {
    if (outcome.error) {
        return;
    }
    const ChecksumListParseResult& result = outcome.result;
    FUZZ_CHECK(result.warnings.size() <= 100);
    for (const ChecksumListEntry& entry : result.entries) {
        FUZZ_CHECK(entry.relativePath.size() <= utf8LineBytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder;
    if (size < 2) {
        return 0;
    }
    const std::filesystem::path path = folder.path() / listNames[data[0] & 0x07u];
    const unsigned seed = data[0] >> 3;
    const std::span<const std::uint8_t> body(data + 2, size - 2);

    std::vector<std::uint8_t> content(body.begin(), body.end());
    const bool repeated = data[1] >= 0xF8 && !body.empty() && body.size() <= 16;
    if (repeated) {
        const std::size_t target = (std::size_t{data[1]} - 0xF7) * 160'000;
        content.reserve(target);
        while (content.size() < target) {
            content.insert(content.end(), body.begin(),
                           body.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(body.size(), target - content.size())));
        }
    }

    writeFile(path, content);
    const Outcome loaded = outcomeOf([&] { return load(path); });
    checkLimits(loaded);
    const std::optional<HashAlgorithm> hint = algorithmHint(path);
    const Outcome expected = referenceLoad(content, hint);
    FUZZ_CHECK(sameOutcome(loaded, expected));
    if (content.size() <= chunkedContentLimit) {
        FUZZ_CHECK(sameOutcome(chunkedLoad(content, seed, hint), expected));
    }
    return 0;
}
