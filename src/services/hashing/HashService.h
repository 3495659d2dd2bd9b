#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

#include <QStringView>

#include "HashAlgorithm.h"

// The hashing services: stateless, blocking operations for background threads. Every
// operation tests its stop token at fixed points and then ends with CancellationError.
namespace orlinde::HashService {

// Text is hashed in slices of this size, so cancellation is seen at least once per slice.
inline constexpr std::size_t textSliceSize = 1'048'576;

struct TextHashComputation {
    DigestMap hashes;
    // Bytes of the text's UTF-8 form, which are exactly the bytes hashed.
    std::int64_t utf8ByteCount = 0;
};

// Digests of text given as its UTF-8 bytes (taken as they are, valid or not), hashed in
// place. Throws CancellationError, HashServiceError(noAlgorithms) or BLAKE3HasherError.
TextHashComputation hashTextCancellableWithByteCount(std::string_view utf8, AlgorithmSet algorithms,
                                                     std::stop_token stopToken = {});

// The same for UTF-16 text: its UTF-8 form is produced into one 1 MiB buffer at a time, so
// memory beyond the text stays bounded whatever its length. An unpaired surrogate is hashed
// as "?", as QString::toUtf8() encodes it.
TextHashComputation hashTextCancellableWithByteCount(QStringView text, AlgorithmSet algorithms,
                                                     std::stop_token stopToken = {});

}  // namespace orlinde::HashService
