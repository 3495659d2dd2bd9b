#include "checksumlist/ListGrouping.h"

#include <algorithm>
#include <functional>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "Cancellation.h"

namespace orlinde::ChecksumListService {
namespace {

// Cancellation is tested every so many entries: often enough for a large list, rarely enough
// to cost nothing.
constexpr std::size_t cancellationInterval = 256;

}  // namespace

std::size_t ListGroupingKeyHash::operator()(const ListGroupingKey& key) const noexcept {
    const std::size_t text = std::hash<std::string>{}(key.text);
    return key.kind == ListGroupingKey::Kind::raw ? ~text : text;
}

ListGroupingKey manifestGroupingKey(std::string_view relativePath) {
    std::string scratch;
    std::string_view key;
    const ListGroupingKey::Kind kind = manifestGroupingKeyBytes(relativePath, scratch, key);
    // A key that is a view of the scratch text takes it over instead of copying it.
    std::string text =
        key.data() == scratch.data() && !scratch.empty() ? std::move(scratch) : std::string(key);
    return {kind, std::move(text)};
}

ListGroupingKey::Kind manifestGroupingKeyBytes(std::string_view path, std::string& scratch,
                                               std::string_view& key) {
    using Kind = ListGroupingKey::Kind;
    key = path;
    bool plain = true;
    for (std::size_t start = 0; plain;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        plain = !part.empty() && part != "." && part != ".." &&
                part.find('\0') == std::string_view::npos;
        if (end == path.size()) {
            break;
        }
        start = end + 1;
    }
    if (plain) {
        return Kind::normalized;
    }
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return Kind::raw;
    }
    // The components kept so far, joined by "/": ".." takes back the last one.
    scratch.clear();
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (scratch.empty()) {
                return Kind::raw;
            }
            const std::size_t slash = scratch.rfind('/');
            scratch.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        if (!scratch.empty()) {
            scratch.push_back('/');
        }
        scratch.append(part);
    }
    if (scratch.empty()) {
        return Kind::raw;
    }
    key = scratch;
    return Kind::normalized;
}

std::vector<ListedFileGroup> groupEntries(const std::vector<ChecksumListEntry>& entries,
                                          const std::stop_token& stopToken) {
    // Its nodes live only as long as the call: taken from one growing arena, they are spared
    // an allocation and a release each.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::unordered_map<ListGroupingKey, std::size_t, ListGroupingKeyHash> positions(&arena);
    positions.reserve(entries.size());
    std::vector<ListedFileGroup> groups;
    groups.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i % cancellationInterval == 0) {
            throwIfCancelled(stopToken);
        }
        const ChecksumListEntry& entry = entries[i];
        const auto [found, isNew] =
            positions.try_emplace(manifestGroupingKey(entry.relativePath), groups.size());
        if (isNew) {
            // The first spelling is the one that is resolved later.
            groups.push_back(ListedFileGroup{entry.relativePath, {}});
        }
        groups[found->second].entries.push_back(entry);
    }
    throwIfCancelled(stopToken);
    return groups;
}

}  // namespace orlinde::ChecksumListService
