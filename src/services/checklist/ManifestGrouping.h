#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "checklist/ChecksumManifest.h"

// Entries that name the same file are grouped, so that each file is resolved, guarded and read
// once for all the digests its entries ask for. Grouping is purely textual and never touches
// the file system.
namespace orlinde::ChecksumManifestService {

// The key an entry is grouped under. Texts compare exactly (code unit for code unit, which is
// byte equality of their UTF-8 forms): Linux does not normalise file names, so canonically
// equivalent spellings may be two files. Letter case is significant.
struct ManifestGroupingKey {
    enum class Kind {
        normalized,  // empty, "." and ".." components resolved, joined by "/"
        raw,         // as written: empty, absolute, with U+0000, escaping upward, or nothing left
    };

    Kind kind = Kind::raw;
    QString text;

    static ManifestGroupingKey normalized(QString path) {
        return {Kind::normalized, std::move(path)};
    }
    static ManifestGroupingKey raw(QString path) { return {Kind::raw, std::move(path)}; }

    bool operator==(const ManifestGroupingKey&) const = default;
};

struct ManifestGroupingKeyHash {
    std::size_t operator()(const ManifestGroupingKey& key) const noexcept;
};

ManifestGroupingKey manifestGroupingKey(const QString& relativePath);

// The same key over the bytes a path names (listedPathBytes), which give the same groups: the
// key's text is returned as bytes, a view of `path` or of `scratch`.
ManifestGroupingKey::Kind manifestGroupingKeyBytes(std::string_view path, std::string& scratch,
                                                   std::string_view& key);

// Groups in the order each key first appears; entries keep their order within a group, and a
// group's relativePath is the first spelling seen. Duplicate entries stay separate. Throws
// CancellationError.
std::vector<ManifestFileGroup> groupEntries(const std::vector<ChecksumManifestEntry>& entries,
                                            const std::stop_token& stopToken);

// The groups of a list by position, in group order, as the verification engine takes them.
class ManifestGroupSource {
public:
    virtual ~ManifestGroupSource() = default;
    virtual std::size_t groupCount() const = 0;
    // The group at index. A source that does not hold its groups as such builds it in storage,
    // whose capacity is reused from call to call; calls with distinct storage may run at once.
    virtual const ManifestFileGroup& group(std::size_t index, ManifestFileGroup& storage) const = 0;
};

// Groups held as such.
class ManifestGroupVector final : public ManifestGroupSource {
public:
    explicit ManifestGroupVector(const std::vector<ManifestFileGroup>& groups) : groups_(groups) {}
    std::size_t groupCount() const override { return groups_.size(); }
    const ManifestFileGroup& group(std::size_t index, ManifestFileGroup&) const override {
        return groups_[index];
    }

private:
    const std::vector<ManifestFileGroup>& groups_;
};

}  // namespace orlinde::ChecksumManifestService

template <>
struct std::hash<orlinde::ChecksumManifestService::ManifestGroupingKey> {
    std::size_t operator()(
        const orlinde::ChecksumManifestService::ManifestGroupingKey& key) const noexcept {
        return orlinde::ChecksumManifestService::ManifestGroupingKeyHash{}(key);
    }
};
