#pragma once

#include <istream>
#include <stop_token>

#include "hashing/HashService.h"

namespace orlinde::HashService {

// Digests of everything a stream gives until its end (standard input, a pipe), read and hashed
// one slice of textSliceSize at a time: memory stays one slice whatever the input's length.
// utf8ByteCount is the number of bytes read, all of them hashed as they are. Tests the stop
// token before every slice and at the end, so an input that ends because of an interrupt ends
// the call with CancellationError. Throws HashServiceError(noAlgorithms) before reading,
// BLAKE3HasherError, or SystemError(EIO) when the stream fails other than by ending.
TextHashComputation hashStreamCancellableWithByteCount(std::istream& input, AlgorithmSet algorithms,
                                                       std::stop_token stopToken = {});

}  // namespace orlinde::HashService
