#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checksumlist/ChecksumList.h"
#include "checksumlist/ListGrouping.h"

// A checksum list of any length held in little memory: every entry packed in one arena (path
// bytes, binary digest, line number and algorithm), grouped as it is added by the grouping
// key of its path (ListGrouping.h), and handed to the verification engine one group at a
// time. An entry costs its path and digest bytes and a few more; a distinct path a few bytes
// of grouping index beside. Entries carry no identifier: they are known by their position.
namespace orlinde::ChecksumListService {

class CompactChecksumList final : public ListGroupSource {
public:
    CompactChecksumList();
    ~CompactChecksumList() override;
    CompactChecksumList(CompactChecksumList&&) noexcept;
    CompactChecksumList& operator=(CompactChecksumList&&) noexcept;

    // Entries are added in line order. Throws std::length_error for an entry larger than the
    // longest line can make.
    void append(const ChecksumListEntry& entry);
    // After the last entry: the grouping index is given back and the group order fixed.
    void finish();

    std::size_t entryCount() const noexcept { return entryCount_; }
    std::size_t groupCount() const noexcept override { return heads_.size(); }
    const ListedFileGroup& group(std::size_t index, ListedFileGroup& storage) const override;

    // Every entry in line order with its position; `entry` is reused from call to call.
    void forEachEntry(const std::function<void(std::size_t position,
                                               const ChecksumListEntry& entry)>& visit) const;

    // The line-order positions of a group's entries, in the group's order. The first call
    // builds an index of every entry's place (8 bytes an entry).
    void positionsOf(std::size_t groupIndex, std::vector<std::size_t>& positions) const;
    // Builds that index now, after finish: once built, every const member may be called from
    // several threads at once.
    void indexPositions() const;
    // The entry at a line-order position, into `entry`, through that index.
    void entryAt(std::size_t position, ChecksumListEntry& entry) const;

    // The bytes held for the entries and their grouping, for benchmarks.
    std::size_t bytesHeld() const noexcept;

private:
    struct Block;
    struct Record;

    Record recordAt(std::uint64_t offset) const;
    std::uint64_t nextOf(std::uint64_t offset) const;
    std::uint64_t place(std::size_t size);
    std::uint8_t* bytesAt(std::uint64_t offset) const;
    void growIndex();
    // The grouping key of a record's path (its ListGroupingKey::Kind), in key.
    static int keyOf(std::string_view path, std::string& scratch, std::string_view& key);
    static void fill(const Record& record, ChecksumListEntry& entry);

    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t entryCount_ = 0;
    // While entries are added: open addressing, each slot the latest entry of a group with
    // the low bits of its key's hash.
    std::vector<std::uint64_t> index_;
    std::size_t groupsIndexed_ = 0;
    // (entry, the next entry of its group), for the entries that have one; sorted by finish.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links_;
    std::vector<std::uint64_t> heads_;              // the first entry of each group, in group order
    mutable std::vector<std::uint64_t> positions_;  // every entry's offset, when asked for
    // Reused while entries are added.
    std::string keyScratch_;
    std::string otherKeyScratch_;
};

}  // namespace orlinde::ChecksumListService
