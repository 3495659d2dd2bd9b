#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "checksumlist/ChecksumList.h"

// Entries that name the same file are grouped, so that each file is resolved, guarded and read
// once for all the digests its entries ask for. Grouping is purely textual and never touches
// the file system.
namespace orlinde::ChecksumListService {

// The key an entry is grouped under. Keys compare exactly, byte for byte: Linux does not normalise
// file names, so canonically equivalent spellings may be two files. Letter case is significant.
struct ListGroupingKey {
    enum class Kind {
        normalized,  // empty, "." and ".." components resolved, joined by "/"
        raw,         // as written: empty, absolute, with a NUL, escaping upward, or nothing left
    };

    Kind kind = Kind::raw;
    std::string text;

    static ListGroupingKey normalized(std::string path) {
        return {Kind::normalized, std::move(path)};
    }
    static ListGroupingKey raw(std::string path) { return {Kind::raw, std::move(path)}; }

    bool operator==(const ListGroupingKey&) const = default;
};

struct ListGroupingKeyHash {
    std::size_t operator()(const ListGroupingKey& key) const noexcept;
};

ListGroupingKey manifestGroupingKey(std::string_view relativePath);

// The same key without building it: its text is a view of `path` or of `scratch`.
ListGroupingKey::Kind manifestGroupingKeyBytes(std::string_view path, std::string& scratch,
                                               std::string_view& key);

// Groups in the order each key first appears; entries keep their order within a group, and a
// group's relativePath is the first spelling seen. Duplicate entries stay separate. Throws
// CancellationError.
std::vector<ListedFileGroup> groupEntries(const std::vector<ChecksumListEntry>& entries,
                                          const std::stop_token& stopToken);

// The groups of a list by position, in group order, as the verification engine takes them.
class ListGroupSource {
public:
    virtual ~ListGroupSource() = default;
    virtual std::size_t groupCount() const = 0;
    // The group at index. A source that does not hold its groups as such builds it in storage,
    // whose capacity is reused from call to call; calls with distinct storage may run at once.
    virtual const ListedFileGroup& group(std::size_t index, ListedFileGroup& storage) const = 0;
};

// Groups held as such.
class ListGroupVector final : public ListGroupSource {
public:
    explicit ListGroupVector(const std::vector<ListedFileGroup>& groups) : groups_(groups) {}
    std::size_t groupCount() const override { return groups_.size(); }
    const ListedFileGroup& group(std::size_t index, ListedFileGroup&) const override {
        return groups_[index];
    }

private:
    const std::vector<ListedFileGroup>& groups_;
};

}  // namespace orlinde::ChecksumListService

template <>
struct std::hash<orlinde::ChecksumListService::ListGroupingKey> {
    std::size_t operator()(
        const orlinde::ChecksumListService::ListGroupingKey& key) const noexcept {
        return orlinde::ChecksumListService::ListGroupingKeyHash{}(key);
    }
};
