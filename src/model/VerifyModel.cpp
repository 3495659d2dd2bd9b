#include "VerifyModel.h"

#include <string>
#include <string_view>
#include <variant>

#include <QByteArray>

#include "Cancellation.h"
#include "DisplayText.h"
#include "FileCheckRun.h"
#include "UnicodeWhiteSpace.h"
#include "checksumlist/ChecksumListParsing.h"
#include "checksumlist/ExpectedChecksum.h"
#include "hashing/HashService.h"

namespace orlinde {
namespace {

// The name a pasted checksum line gives for its file, when the text is a line (not a bare
// digest) and it names another file than `file`. Names are compared exactly, byte for byte;
// a path in the line by its last component.
QString otherNamedFile(std::string_view pasted,
                       const ChecksumListService::ExpectedChecksum& expected,
                       const std::filesystem::path& file) {
    namespace parsing = ChecksumListService;
    const std::string_view line = trimmedWhiteSpace(pasted);
    std::optional<ChecksumListEntry> entry = parsing::parseBSDLine(line, 1);
    if (!entry) {
        entry = parsing::parseGNUStyleLine(line, 1, expected.algorithm);
    }
    if (!entry) {
        entry = parsing::parseSFVLine(line, 1);
    }
    // Only the line that gave the expected digest counts: a bare digest written in groups
    // can look like a line too, with another digest.
    if (!entry || entry->algorithm != expected.algorithm || entry->expectedHash != expected.hash) {
        return {};
    }
    const std::string& bytes = entry->relativePath;
    const std::string_view named = std::string_view(bytes).substr(bytes.rfind('/') + 1);
    if (named == file.filename().native()) {
        return {};
    }
    return displayText(bytes);
}

// Reads the file and judges its digest against the expected one; nothing when stopped.
std::optional<VerificationResult> verifyFile(const std::filesystem::path& file,
                                             const ChecksumListService::ExpectedChecksum& expected,
                                             const QString& namedFile,
                                             const HashService::ProgressCallback& progress,
                                             const std::stop_token& stop) {
    const HashAlgorithm algorithm = expected.algorithm;
    try {
        const HashService::FileHashResult result =
            HashService::hashFile(file, {algorithm}, progress, stop);
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const auto found = result.hashes.find(algorithm);
        const std::string actual = found == result.hashes.end() ? std::string() : found->second;
        const QString digest = QString::fromStdString(actual);
        return ChecksumListService::digestsMatch(actual, expected.hash)
                   ? VerificationResult::match(algorithm, digest, namedFile)
                   : VerificationResult::mismatch(algorithm, digest, namedFile);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const std::exception& error) {
        return VerificationResult::error(
            failureText(fileSubject(QStringLiteral("File"), file), failureMessage(error)));
    }
}

}  // namespace

VerifyModel::VerifyModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

VerifyModel::~VerifyModel() = default;

void VerifyModel::shutdown() {
    reset();
}

void VerifyModel::setFilePath(std::optional<std::filesystem::path> path) {
    assignNotifying(*this, filePath_, std::move(path), &VerifyModel::filePathChanged);
}

void VerifyModel::setExpectedHash(const QString& text) {
    assignNotifying(*this, expectedHash_, text, &VerifyModel::expectedHashChanged);
}

void VerifyModel::setAlgorithmOverride(std::optional<HashAlgorithm> algorithm) {
    assignNotifying(*this, algorithmOverride_, algorithm, &VerifyModel::algorithmOverrideChanged);
}

void VerifyModel::chooseFile() {
    if (std::optional<std::filesystem::path> chosen = check_.chooseFile(platform_.files)) {
        setFilePath(std::move(chosen));
    }
}

void VerifyModel::reset() {
    check_.reset();
}

void VerifyModel::verify() {
    if (run_.isActive() || !filePath_) {
        return;
    }
    const std::filesystem::path file = *filePath_;
    // The pasted text as the services read text: its UTF-8 bytes.
    const QByteArray pastedBytes = expectedHash_.toUtf8();
    const std::string_view pasted(pastedBytes.constData(),
                                  static_cast<std::size_t>(pastedBytes.size()));
    const auto parsed = ChecksumListService::parseExpectedChecksum(pasted, algorithmOverride_);
    if (const auto* problem = std::get_if<ChecksumListService::ExpectedChecksumProblem>(&parsed)) {
        // No file is read. The progress of an earlier run goes with its result.
        check_.reset();
        check_.setResult(*problem == ChecksumListService::ExpectedChecksumProblem::ambiguous
                             ? VerificationResult::ambiguousExpectedHash()
                             : VerificationResult::invalidExpectedHash());
        return;
    }
    const auto expected = std::get<ChecksumListService::ExpectedChecksum>(parsed);
    const QString namedFile = otherNamedFile(pasted, expected, file);
    check_.start(
        [this, file, expected, namedFile](const RunTicket& ticket, const std::stop_token& stop) {
            std::optional<VerificationResult> outcome =
                verifyFile(file, expected, namedFile, check_.progressCallback(ticket), stop);
            if (!outcome) {
                return;
            }
            const bool read = outcome->kind != VerificationResult::Kind::error;
            ticket.deliver([this, outcome = std::move(*outcome), read] {
                check_.setResult(outcome);
                if (read) {
                    check_.setProgress(1.0);
                }
            });
        });
}

void VerifyModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

}  // namespace orlinde
