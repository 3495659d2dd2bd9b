#pragma once

// The native BLAKE3 core: the unkeyed hash mode with its default 32-byte output, behind a
// plain function interface over an opaque context. Keeps no global mutable state: any
// number of contexts may be in use on different threads, each by one thread at a time.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct ol_blake3_context ol_blake3_context;

// A new zero-filled context in the initial state, or null when memory cannot be allocated.
ol_blake3_context* ol_blake3_create(void);

// Absorbs count bytes. Does nothing when the context or the pointer is null or count is 0.
void ol_blake3_update(ol_blake3_context* context, const void* bytes, size_t count);

// Writes the 32-byte digest of everything absorbed so far, leaving the context unchanged so
// that hashing may continue. Does nothing when out is null; writes 32 zero bytes when the
// context is null.
void ol_blake3_finalize(const ol_blake3_context* context, uint8_t* out);

// Overwrites the whole context with zero bytes, then releases it. Null is ignored.
void ol_blake3_destroy(ol_blake3_context* context);

// The BLAKE3 compression function; writes all 16 output words.
void ol_b3_compress(const uint32_t chainingValue[8], const uint32_t block[16], uint64_t counter,
                    uint32_t blockLength, uint32_t flags, uint32_t out[16]);

}  // extern "C"
