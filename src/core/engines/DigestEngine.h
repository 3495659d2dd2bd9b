#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ByteView.h"

namespace orlinde {

// Fills `into` with the bytes at `offset` of what is being digested, or throws. May be called
// on several threads at once.
using ByteSource = std::function<void(std::span<std::uint8_t> into, std::uint64_t offset)>;

// One running digest computation, as the pipeline drives it: fed piece by piece, read out as
// lowercase hexadecimal text. Reading the digest never disturbs the running state, so an
// engine can be read and then fed further.
class DigestEngine {
public:
    virtual ~DigestEngine() = default;

    virtual void update(ByteView bytes) = 0;
    virtual std::string finalizedHex() const = 0;
    // The same digest from an engine that will be neither fed nor read again, so that an
    // engine which reads out on a copy of its state may finish on the state itself.
    virtual std::string finishedHex() { return finalizedHex(); }
    // Which implementation runs, for example "portable" or the digest library's version.
    virtual std::string_view implementationName() const = 0;
    // From now on, an engine that spreads an update over helper threads uses at most `threads`
    // threads for it, the calling one included (1: the calling thread alone). The others have
    // nothing to limit.
    virtual void limitThreads(std::size_t threads) noexcept { static_cast<void>(threads); }
    // Whether an update is spread over helper threads (a threaded BLAKE3): the calling thread
    // is then busy with it for as long as its helpers take.
    virtual bool spreadsUpdates() const noexcept { return false; }

    // Engines whose digests of consecutive ranges can be joined (CRC-32) give a fresh engine of
    // their kind for one range, fed on any thread, and join such a range's digest onto their
    // own, in order; each part of a large read is then digested by the thread that read it,
    // while its bytes are still in that core's cache. The others give nothing.
    virtual std::unique_ptr<DigestEngine> startRange() const { return nullptr; }
    // Only with an engine startRange gave, fed exactly `length` bytes.
    virtual void joinRange(const DigestEngine& range, std::uint64_t length) {
        static_cast<void>(range);
        static_cast<void>(length);
    }

    // Engines that spread an update over helper threads (BLAKE3) can have each thread fetch
    // the share it digests from `source` (offsets 0 to `length`), so that the bytes are
    // digested while still in that core's cache instead of being copied to memory first and
    // read back from it: they digest the `length` bytes as update would and return true. The
    // others, and these where they would not spread the update, return false and take nothing.
    // Whatever source throws reaches the caller; the engine is then unusable.
    virtual bool updateFrom(const ByteSource& source, std::uint64_t length) {
        static_cast<void>(source);
        static_cast<void>(length);
        return false;
    }
};

}  // namespace orlinde
