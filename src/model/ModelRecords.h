#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include "HashAlgorithm.h"
#include "PackedDigests.h"

namespace orlinde {

// A standardised file location as its native bytes, held once: the queue entry, the queue's
// set of locations and a run's list of files share the same bytes. One pointer wide, as a
// full queue holds two of them a file; copies on any thread share the bytes.
class FileLocation {
public:
    FileLocation() = default;
    explicit FileLocation(std::string_view bytes);
    explicit FileLocation(const std::filesystem::path& path)
        : FileLocation(std::string_view(path.native())) {}
    FileLocation(const FileLocation& other) noexcept;
    FileLocation(FileLocation&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
    FileLocation& operator=(const FileLocation& other) noexcept;
    FileLocation& operator=(FileLocation&& other) noexcept;
    ~FileLocation();

    std::string_view native() const {
        return shared_ ? std::string_view(reinterpret_cast<const char*>(shared_ + 1), shared_->size)
                       : std::string_view();
    }
    // The last component: the file's name.
    std::string_view fileName() const {
        const std::string_view text = native();
        const std::size_t slash = text.rfind('/');
        return slash == std::string_view::npos ? text : text.substr(slash + 1);
    }
    // Made when asked for: a path also holds its parsed components.
    std::filesystem::path path() const { return std::filesystem::path(std::string(native())); }

    friend bool operator==(const FileLocation& one, const FileLocation& other) {
        return one.shared_ == other.shared_ || one.native() == other.native();
    }
    friend bool operator==(const FileLocation& location, const std::filesystem::path& path) {
        return location.native() == path.native();
    }
    friend std::size_t qHash(const FileLocation& location, std::size_t seed = 0) noexcept {
        const std::string_view bytes = location.native();
        return qHash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), seed);
    }

private:
    // The count of locations that share it, then the bytes.
    struct Shared {
        std::atomic<std::uint32_t> references;
        std::uint32_t size;
    };
    void release() noexcept;

    Shared* shared_ = nullptr;
};

// One entry of the Files queue.
struct FileJob {
    struct State {
        enum class Kind { queued, hashing, complete, failed };
        Kind kind = Kind::queued;
        double progress = 0;  // hashing: the fraction read so far
        QString message;      // failed: the error's message

        static State queued() { return {}; }
        static State hashing(double fraction) { return {Kind::hashing, fraction, {}}; }
        static State complete() { return {Kind::complete, 0, {}}; }
        static State failed(QString text) { return {Kind::failed, 0, std::move(text)}; }
        bool operator==(const State&) const = default;
    };

    QUuid id;           // also the id of its result
    FileLocation path;  // standardised
    State state;

    bool operator==(const FileJob&) const = default;
};

// What the queue keeps of a hashed file; its location is its job's.
struct FileResult {
    QUuid id;  // its job's
    std::int64_t fileSize = 0;
    std::optional<double> modifiedAt;  // seconds since 1970-01-01 UTC
    double duration = 0;               // seconds spent reading, hashing and validating
    PackedDigests hashes;
    // What the file was when it was read, beside its size: a later run keeps the digests while
    // the file still shows all three. The inode is 0 for a file whose size was unknown (read to
    // its end), whose digests are never kept.
    std::uint64_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;  // since 1970-01-01 UTC

    bool operator==(const FileResult&) const = default;
};

// The outcome of verifying one file against a pasted checksum.
struct VerificationResult {
    enum class Kind { match, mismatch, error, invalidExpectedHash, ambiguousExpectedHash };
    Kind kind = Kind::error;
    std::optional<HashAlgorithm> algorithm;  // match and mismatch
    QString text;  // match and mismatch: the computed digest; error: the message
    // match and mismatch: the name a pasted checksum line gives, when it is not the chosen
    // file's name. The digest is still checked: files are often renamed after download.
    QString otherNamedFile;

    static VerificationResult match(HashAlgorithm algorithm, QString digest,
                                    QString otherNamedFile = {}) {
        return {Kind::match, algorithm, std::move(digest), std::move(otherNamedFile)};
    }
    static VerificationResult mismatch(HashAlgorithm algorithm, QString digest,
                                       QString otherNamedFile = {}) {
        return {Kind::mismatch, algorithm, std::move(digest), std::move(otherNamedFile)};
    }
    static VerificationResult error(QString message) {
        return {Kind::error, std::nullopt, std::move(message), {}};
    }
    static VerificationResult invalidExpectedHash() {
        return {Kind::invalidExpectedHash, std::nullopt, {}, {}};
    }
    static VerificationResult ambiguousExpectedHash() {
        return {Kind::ambiguousExpectedHash, std::nullopt, {}, {}};
    }
    bool operator==(const VerificationResult&) const = default;
};

// The slots of the Compare mode.
enum class ComparisonSlot { first, second };

// A failure to read a file is told with what the file is to the user and where it is,
// then the reason: "File A (/data/x.iso): Permission denied".
QString fileSubject(const QString& role, const std::filesystem::path& file);
QString failureText(const QString& subject, const QString& reason);

}  // namespace orlinde
