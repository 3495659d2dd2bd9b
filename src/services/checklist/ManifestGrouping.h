#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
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

// Groups in the order each key first appears; entries keep their order within a group, and a
// group's relativePath is the first spelling seen. Duplicate entries stay separate. Throws
// CancellationError.
std::vector<ManifestFileGroup> groupEntries(const std::vector<ChecksumManifestEntry>& entries,
                                            const std::stop_token& stopToken);

}  // namespace orlinde::ChecksumManifestService

template <>
struct std::hash<orlinde::ChecksumManifestService::ManifestGroupingKey> {
    std::size_t operator()(
        const orlinde::ChecksumManifestService::ManifestGroupingKey& key) const noexcept {
        return orlinde::ChecksumManifestService::ManifestGroupingKeyHash{}(key);
    }
};
