#include "checksumlist/ListGrouping.h"

#include <algorithm>
#include <memory_resource>
#include <unordered_map>

#include <QHashFunctions>
#include <QList>
#include <QStringView>

#include "Cancellation.h"

namespace orlinde::ChecksumListService {
namespace {

// Cancellation is tested every so many entries: often enough for a large list, rarely enough
// to cost nothing.
constexpr std::size_t cancellationInterval = 256;

// No empty, "." or ".." component and no U+0000: such a path is its own normalised form.
// One pass over the code units.
bool isNormalizedAlready(QStringView path) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/') {
            if (path[i] == u'\0') {
                return false;
            }
            continue;
        }
        const QStringView part = path.sliced(start, i - start);
        if (part.isEmpty() || part == u"." || part == u"..") {
            return false;
        }
        start = i + 1;
    }
    return true;
}

}  // namespace

std::size_t ListGroupingKeyHash::operator()(const ListGroupingKey& key) const noexcept {
    return qHashMulti(0, static_cast<int>(key.kind), key.text);
}

ListGroupingKey manifestGroupingKey(const QString& relativePath) {
    if (isNormalizedAlready(relativePath)) {
        return ListGroupingKey::normalized(relativePath);  // shares the text
    }
    if (relativePath.isEmpty() || relativePath.startsWith(u'/') ||
        relativePath.contains(QChar(u'\0'))) {
        return ListGroupingKey::raw(relativePath);
    }
    QList<QStringView> stack;
    for (QStringView component : QStringView(relativePath).split(u'/')) {
        if (component.isEmpty() || component == u".") {
            continue;
        }
        if (component == u"..") {
            if (stack.isEmpty()) {
                return ListGroupingKey::raw(relativePath);
            }
            stack.removeLast();
            continue;
        }
        stack.append(component);
    }
    if (stack.isEmpty()) {
        return ListGroupingKey::raw(relativePath);
    }
    QString joined;
    joined.reserve(relativePath.size());
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (i > 0) {
            joined.append(u'/');
        }
        joined.append(stack[i]);
    }
    return ListGroupingKey::normalized(std::move(joined));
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
