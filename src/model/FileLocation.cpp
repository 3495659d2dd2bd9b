/*
 * Keeps a path's bytes in one heap block behind a reference count, so that copies share the block
 * and the last holder to let go frees it.
 */
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "ModelRecords.h"

namespace orlinde {

FileLocation::FileLocation(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("a file location is too long");
    }
    // One allocation holds the Shared header and, right behind it, the bytes; no terminating zero
    // is added, so the stored length alone marks their end.
    void* block = ::operator new(sizeof(Shared) + bytes.size());
    shared_ = new (block) Shared{{1}, static_cast<std::uint32_t>(bytes.size())};
    std::memcpy(static_cast<char*>(block) + sizeof(Shared), bytes.data(), bytes.size());
}

FileLocation::FileLocation(const FileLocation& other) noexcept : shared_(other.shared_) {
    if (shared_) {
        // Relaxed order is enough here, since the holder being copied already keeps the block
        // alive.
        shared_->references.fetch_add(1, std::memory_order_relaxed);
    }
}

FileLocation& FileLocation::operator=(const FileLocation& other) noexcept {
    // The copy takes its reference before the old block is released, so assigning a location to
    // itself cannot free the bytes.
    FileLocation copy(other);
    std::swap(shared_, copy.shared_);
    return *this;
}

FileLocation& FileLocation::operator=(FileLocation&& other) noexcept {
    FileLocation taken(std::move(other));
    std::swap(shared_, taken.shared_);
    return *this;
}

FileLocation::~FileLocation() {
    release();
}

// The last of the sharers frees the bytes, after every other sharer's last use of them.
void FileLocation::release() noexcept {
    if (shared_ && shared_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        shared_->~Shared();
        ::operator delete(shared_);
    }
    shared_ = nullptr;
}

}  // namespace orlinde
