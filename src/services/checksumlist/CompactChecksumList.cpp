/*
 * Packs the entries of a checksum list into large byte blocks and groups entries whose paths share
 * a grouping key. append writes a record, then finds the key's group through a hash index that
 * points at the group's latest record, and notes the step from that record to the new one in
 * links_. finish comes after the last append: it drops the index, sorts the links and gathers the
 * group heads that group and positionsOf start from. Numbered access uses positions_, which const
 * methods fill on first use.
 */
#include "checksumlist/CompactChecksumList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orlinde::ChecksumListService {
namespace {

// Records never straddle two blocks; the longest line makes a record of about 1 MiB.
constexpr std::size_t blockBits = 22;
// An offset holds the block number above its low 22 bits and the place in the block within them:
// 0x400005 is byte 5 of block 1.
constexpr std::size_t blockSize = std::size_t{1} << blockBits;  // 4 MiB

// A slot of the grouping index: the offset + 1 of an entry in the low bits (an arena of up to
// 64 GiB), the low bits of its key's hash above them. Those bits are where the entry's home
// slot lies, so a larger index places the slots again without reading a single entry.
constexpr std::uint64_t offsetBits = 36;
// Offsets are stored plus 1 because 0 marks an empty slot, while offset 0 is a real record.
constexpr std::uint64_t offsetMask = (std::uint64_t{1} << offsetBits) - 1;
constexpr std::uint64_t hashBits = 64 - offsetBits;
// Ends a walk through a group.
constexpr std::uint64_t noOffset = UINT64_MAX;
constexpr std::size_t firstIndexSize = 1024;

// Bits of a record's flags.
constexpr std::uint8_t firstOfGroup = 1;
// Set on an older record once a later one joins its group; links_ says where that one lies.
constexpr std::uint8_t hasNext = 2;
constexpr std::uint8_t hasSize = 8;        // an expected size follows the digest
constexpr std::uint8_t digestAsText = 16;  // not hexLength hexadecimal digits: kept as written

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02. A
// negative number cast to unsigned takes the full 10 bytes.
void putVarint(std::uint8_t*& out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
}

// Leaves `in` just past the number. Nothing bounds the read, so `in` must stand where putVarint
// wrote.
std::uint64_t getVarint(const std::uint8_t*& in) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}

// Capital digits give -1, so a digest holding them is kept as text and comes back from fill
// exactly as written.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

bool isPackable(const std::string& digest, HashAlgorithm algorithm) {
    if (digest.size() != static_cast<std::size_t>(algorithm.hexLength())) {
        return false;
    }
    return std::all_of(digest.begin(), digest.end(), [](char c) { return hexValue(c) >= 0; });
}

// Mixes in the kind so that equal key bytes of different kinds tend to start at different slots;
// append still compares both.
std::uint64_t hashOf(int kind, std::string_view key) {
    return std::hash<std::string_view>{}(key) ^
           (static_cast<std::uint64_t>(kind) * std::uint64_t{0x9E3779B97F4A7C15});
}

}  // namespace

// The bytes stay where they are when blocks_ grows, so views into older records remain valid.
struct CompactChecksumList::Block {
    std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[blockSize]};
    std::size_t used = 0;
};

// One entry as it lies in the arena.
struct CompactChecksumList::Record {
    std::uint64_t offset = 0;
    std::size_t size = 0;  // of the whole record
    HashAlgorithm algorithm = HashAlgorithm::md5;
    std::uint8_t flags = 0;
    std::int64_t lineNumber = 0;
    // A view into the arena, as is the digest: neither outlives the block.
    std::string_view path;
    std::string_view digest;        // binary, or text with digestAsText
    std::int64_t expectedSize = 0;  // with hasSize
};

// Defaulted here, where Block is complete, as destroying the blocks requires.
CompactChecksumList::CompactChecksumList() = default;
CompactChecksumList::~CompactChecksumList() = default;
CompactChecksumList::CompactChecksumList(CompactChecksumList&&) noexcept = default;
CompactChecksumList& CompactChecksumList::operator=(CompactChecksumList&&) noexcept = default;

std::uint8_t* CompactChecksumList::bytesAt(std::uint64_t offset) const {
    return blocks_[offset >> blockBits]->bytes.get() + (offset & (blockSize - 1));
}

// Reserves contiguous bytes, opening a new block when the last has too little room. The tail left
// behind lies beyond that block's `used`, where scans stop.
std::uint64_t CompactChecksumList::place(std::size_t size) {
    if (size > blockSize) {
        throw std::length_error("checksum list entry too large");
    }
    if (blocks_.empty() || blockSize - blocks_.back()->used < size) {
        blocks_.push_back(std::make_unique<Block>());
    }
    Block& block = *blocks_.back();
    const std::uint64_t offset = ((blocks_.size() - 1) << blockBits) | block.used;
    block.used += size;
    return offset;
}

// Reads the fields in the order append writes them; the two must change together.
CompactChecksumList::Record CompactChecksumList::recordAt(std::uint64_t offset) const {
    Record record;
    record.offset = offset;
    const std::uint8_t* const start = bytesAt(offset);
    const std::uint8_t* in = start;
    record.algorithm = HashAlgorithm(static_cast<HashAlgorithm::Value>(*in++));
    record.flags = *in++;
    record.lineNumber = static_cast<std::int64_t>(getVarint(in));
    const auto pathSize = static_cast<std::size_t>(getVarint(in));
    record.path = {reinterpret_cast<const char*>(in), pathSize};
    in += pathSize;
    // A packed digest stores no length, since its algorithm fixes it.
    std::size_t digestSize = static_cast<std::size_t>(record.algorithm.digestByteCount());
    if ((record.flags & digestAsText) != 0) {
        digestSize = static_cast<std::size_t>(getVarint(in));
    }
    record.digest = {reinterpret_cast<const char*>(in), digestSize};
    in += digestSize;
    if ((record.flags & hasSize) != 0) {
        record.expectedSize = static_cast<std::int64_t>(getVarint(in));
    }
    record.size = static_cast<std::size_t>(in - start);
    return record;
}

int CompactChecksumList::keyOf(std::string_view path, std::string& scratch, std::string_view& key) {
    return static_cast<int>(manifestGroupingKeyBytes(path, scratch, key));
}

void CompactChecksumList::append(const ChecksumListEntry& entry) {
    std::uint8_t flags = 0;
    const std::string_view path = entry.relativePath;
    const bool packed = isPackable(entry.expectedHash, entry.algorithm);
    if (!packed) {
        flags |= digestAsText;
    }
    if (entry.expectedSize) {
        flags |= hasSize;
    }
    const std::size_t digestSize =
        packed ? entry.expectedHash.size() / 2 : entry.expectedHash.size() + 10;
    const std::size_t most = 2 + 10 + 10 + path.size() + digestSize + 10;
    const std::uint64_t offset = place(most);
    std::uint8_t* const start = bytesAt(offset);
    std::uint8_t* out = start;
    *out++ = static_cast<std::uint8_t>(HashAlgorithm::Value(entry.algorithm));
    // Remembered because only the index lookup below tells whether the entry begins a group.
    std::uint8_t* const flagsAt = out++;
    *flagsAt = flags;
    putVarint(out, static_cast<std::uint64_t>(entry.lineNumber));
    putVarint(out, path.size());
    std::memcpy(out, path.data(), path.size());
    out += path.size();
    if (packed) {
        for (std::size_t i = 0; i < entry.expectedHash.size(); i += 2) {
            *out++ = static_cast<std::uint8_t>(hexValue(entry.expectedHash[i]) << 4 |
                                               hexValue(entry.expectedHash[i + 1]));
        }
    } else {
        putVarint(out, entry.expectedHash.size());
        std::memcpy(out, entry.expectedHash.data(), entry.expectedHash.size());
        out += entry.expectedHash.size();
    }
    if (entry.expectedSize) {
        putVarint(out, static_cast<std::uint64_t>(*entry.expectedSize));
    }
    // Only what was written stays taken.
    blocks_.back()->used -= most - static_cast<std::size_t>(out - start);
    ++entryCount_;

    // The grouping key of the path.
    if (4 * (groupsIndexed_ + 1) > 3 * index_.size()) {
        // Keeps at least a quarter of the slots empty, so that probing ends; 1024 slots hold 768
        // groups before growing. An empty index gets its first slots here. This must precede keyOf
        // below, as growing may overwrite keyScratch_.
        growIndex();
    }
    std::string_view key;
    const int kind = keyOf(path, keyScratch_, key);
    const std::uint64_t hash = hashOf(kind, key);
    // The shift keeps the low 28 bits of the hash, above the room for the offset.
    const std::uint64_t tag = hash << offsetBits;
    const std::size_t mask = index_.size() - 1;
    // Linear probing; the mask wraps around because the size is a power of two.
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t cell = index_[slot];
        if (cell == 0) {
            *flagsAt |= firstOfGroup;
            index_[slot] = tag | (offset + 1);
            ++groupsIndexed_;
            return;
        }
        // A different tag rules out the group without reading its record; an equal one still needs
        // the keys compared.
        if ((cell & ~offsetMask) != tag) {
            continue;
        }
        const std::uint64_t latest = (cell & offsetMask) - 1;
        const Record other = recordAt(latest);
        std::string_view otherKey;
        // Uses its own scratch string so that `key`, which may view keyScratch_, stays intact.
        const int otherKind = keyOf(other.path, otherKeyScratch_, otherKey);
        if (otherKind != kind || otherKey != key) {
            continue;
        }
        *bytesAt(latest + 1) |= hasNext;
        // The flags are a record's second byte, hence latest + 1 above. Moving the slot on to the
        // new record lets the next member link without walking the group.
        links_.emplace_back(latest, offset);
        index_[slot] = tag | (offset + 1);
        return;
    }
}

// Doubles the index. The cells belong to different groups, so they are placed again without
// comparing keys.
void CompactChecksumList::growIndex() {
    std::vector<std::uint64_t> old = std::move(index_);
    index_.assign(old.empty() ? firstIndexSize : 2 * old.size(), 0);
    const std::size_t mask = index_.size() - 1;
    for (const std::uint64_t cell : old) {
        if (cell == 0) {
            continue;
        }
        std::uint64_t hash = cell >> offsetBits;
        // True only above 2^28 slots, where the 28 kept bits no longer determine the home slot.
        if (mask >> hashBits != 0) {
            // Beyond what the slot keeps of the hash: worked out again.
            const Record record = recordAt((cell & offsetMask) - 1);
            std::string_view key;
            hash = hashOf(keyOf(record.path, keyScratch_, key), key);
        }
        std::size_t slot = static_cast<std::size_t>(hash) & mask;
        while (index_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = cell;
    }
}

void CompactChecksumList::finish() {
    // Swapping with an empty vector releases the memory, which clear would not.
    std::vector<std::uint64_t>().swap(index_);
    // Links arise in order of the later record: groups A B B A at 0, 30, 60, 90 give (30, 60)
    // before (0, 90). nextOf searches by the earlier one.
    std::sort(links_.begin(), links_.end());
    links_.shrink_to_fit();
    heads_.clear();
    heads_.reserve(groupsIndexed_);
    // Records lie without gaps up to `used`, so each size leads to the next, and the heads come
    // out in order of first appearance.
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        for (std::size_t at = 0; at < blocks_[block]->used;) {
            const Record record = recordAt((block << blockBits) | at);
            if ((record.flags & firstOfGroup) != 0) {
                heads_.push_back(record.offset);
            }
            at += record.size;
        }
    }
}

// A record has at most one successor, and the 0 sorts before any real one, so the search lands on
// its link.
std::uint64_t CompactChecksumList::nextOf(std::uint64_t offset) const {
    const auto found = std::lower_bound(links_.begin(), links_.end(),
                                        std::pair<std::uint64_t, std::uint64_t>(offset, 0));
    return found != links_.end() && found->first == offset ? found->second : noOffset;
}

void CompactChecksumList::fill(const Record& record, ChecksumListEntry& entry) {
    entry.lineNumber = record.lineNumber;
    entry.algorithm = record.algorithm;
    entry.relativePath.assign(record.path);  // into the capacity the entry already has
    if ((record.flags & digestAsText) != 0) {
        entry.expectedHash.assign(record.digest);
    } else {
        static constexpr char digits[] = "0123456789abcdef";
        entry.expectedHash.resize(2 * record.digest.size());
        for (std::size_t i = 0; i < record.digest.size(); ++i) {
            // A char may be signed, and a digest byte such as 0xF3 would then give a negative
            // index.
            const auto byte = static_cast<std::uint8_t>(record.digest[i]);
            entry.expectedHash[2 * i] = digits[byte >> 4];
            entry.expectedHash[2 * i + 1] = digits[byte & 0x0F];
        }
    }
    if ((record.flags & hasSize) != 0) {
        entry.expectedSize = record.expectedSize;
    } else {
        // A reused entry would otherwise keep the size of the one before.
        entry.expectedSize.reset();
    }
}

// Needs finish first and an index below the number of heads. The result is `storage` itself,
// overwritten by the next call that is given it.
const ListedFileGroup& CompactChecksumList::group(std::size_t index,
                                                  ListedFileGroup& storage) const {
    std::size_t count = 0;
    for (std::uint64_t offset = heads_[index]; offset != noOffset; ++count) {
        const Record record = recordAt(offset);
        if (count == storage.entries.size()) {
            storage.entries.emplace_back();
        }
        if (count == 0) {
            // The first member's spelling names the group; later ones may differ where their keys
            // agree.
            storage.relativePath.assign(record.path);
        }
        fill(record, storage.entries[count]);
        offset = (record.flags & hasNext) != 0 ? nextOf(offset) : noOffset;
    }
    // Drops what a larger group left in the storage.
    storage.entries.resize(count);
    return storage;
}

// Visits in append order. The same entry object is refilled for each visit, so a visitor must copy
// what it wants to keep.
void CompactChecksumList::forEachEntry(
    const std::function<void(std::size_t, const ChecksumListEntry&)>& visit) const {
    ChecksumListEntry entry;
    std::size_t position = 0;
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        for (std::size_t at = 0; at < blocks_[block]->used; ++position) {
            const Record record = recordAt((block << blockBits) | at);
            fill(record, entry);
            visit(position, entry);
            at += record.size;
        }
    }
}

void CompactChecksumList::indexPositions() const {
    // Entries appended since the last build make the counts differ, and the table is rebuilt.
    if (positions_.size() == entryCount_) {
        return;
    }
    positions_.clear();
    positions_.reserve(entryCount_);
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        for (std::size_t at = 0; at < blocks_[block]->used;) {
            const std::uint64_t offset = (block << blockBits) | at;
            positions_.push_back(offset);
            at += recordAt(offset).size;
        }
    }
}

// The position counts from 0 in append order and must be below the entry count.
void CompactChecksumList::entryAt(std::size_t position, ChecksumListEntry& entry) const {
    indexPositions();
    fill(recordAt(positions_[position]), entry);
}

// The positions come out ascending, as a group's links run in append order.
void CompactChecksumList::positionsOf(std::size_t groupIndex,
                                      std::vector<std::size_t>& positions) const {
    indexPositions();
    positions.clear();
    for (std::uint64_t offset = heads_[groupIndex]; offset != noOffset;) {
        positions.push_back(static_cast<std::size_t>(
            std::lower_bound(positions_.begin(), positions_.end(), offset) - positions_.begin()));
        offset = (recordAt(offset).flags & hasNext) != 0 ? nextOf(offset) : noOffset;
    }
}

// Counts the bytes in use, not the full 4 MiB of each block, plus 8 for each stored offset or slot
// and 16 for each link.
std::size_t CompactChecksumList::bytesHeld() const noexcept {
    std::size_t bytes = 0;
    for (const auto& block : blocks_) {
        bytes += block->used;
    }
    return bytes + 8 * (index_.size() + heads_.size() + positions_.size()) + 16 * links_.size();
}

}  // namespace orlinde::ChecksumListService
