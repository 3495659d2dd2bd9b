/*
 * Checks one chosen file against a pasted checksum. verify() parses the text on the model thread,
 * hashes the file in a background task and posts progress and outcome back to the model thread.
 * Each run carries a generation, and its posts take effect only while verifyGeneration_ still
 * holds that value, so a reset silences a run at once even though its worker may go on for a
 * while. isVerifying_ and verifyTask_ therefore outlive a reset: the worker's last post clears
 * them, and until then no new run starts.
 */
#include <algorithm>
#include <string>
#include <variant>

#include <QFile>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "checklist/ChecksumListParsing.h"
#include "checklist/ExpectedChecksum.h"

namespace orlinde {
namespace {

// The name a pasted checksum line gives for its file, when the text is a line (not a bare
// digest) and it names another file than `file`. Names are compared exactly, byte for byte;
// a path in the line by its last component.
QString otherNamedFile(const QString& pasted,
                       const ChecksumManifestService::ExpectedChecksum& expected,
                       const std::filesystem::path& file) {
    namespace parsing = ChecksumManifestService;
    const QStringView line = QStringView(pasted).trimmed();
    // The first form that parses wins; the later ones are tried only when the earlier ones give
    // nothing.
    std::optional<ChecksumManifestEntry> entry = parsing::parseBSDLine(line, 1);
    if (!entry) {
        // A GNU-style line does not name its algorithm, so the one already found for the expected
        // digest is passed in.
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
    const std::optional<std::string> bytes = listedPathBytes(entry->relativePath);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "dir/a.iso" has its slash at 3 and yields "a.iso".
    const std::string_view named =
        bytes ? std::string_view(*bytes).substr(bytes->rfind('/') + 1) : std::string_view();
    // A listed path with no byte form cannot be compared, so it counts as another name.
    if (bytes && named == file.filename().native()) {
        return {};
    }
    // The path is returned as the line gives it, folders included, although only its last
    // component was compared.
    return entry->relativePath;
}

}  // namespace

QString fileSubject(const QString& role, const std::filesystem::path& file) {
    return role + QStringLiteral(" (") + QFile::decodeName(file.c_str()) + QStringLiteral(")");
}

QString failureText(const QString& subject, const QString& reason) {
    return subject + QStringLiteral(": ") + reason;
}

void AppViewModel::setVerifyURL(std::optional<std::filesystem::path> url) {
    assignNotifying(verifyURL_, std::move(url), &AppViewModel::verifyURLChanged);
}

void AppViewModel::setExpectedHash(const QString& text) {
    assignNotifying(expectedHash_, text, &AppViewModel::expectedHashChanged);
}

void AppViewModel::setVerifyAlgorithmOverride(std::optional<HashAlgorithm> algorithm) {
    assignNotifying(verifyAlgorithmOverride_, algorithm,
                    &AppViewModel::verifyAlgorithmOverrideChanged);
}

void AppViewModel::setVerifyResult(std::optional<VerificationResult> result) {
    assignNotifying(verifyResult_, std::move(result), &AppViewModel::verifyResultChanged);
}

void AppViewModel::setVerifyProgress(double progress) {
    assignNotifying(verifyProgress_, progress, &AppViewModel::verifyProgressChanged);
}

void AppViewModel::setIsVerifying(bool value) {
    assignNotifying(isVerifying_, value, &AppViewModel::isVerifyingChanged);
}

// The panel's location in standard form: "." and empty components gone, ".." applied
// lexically, and no trailing "/" (except for the root itself).
std::optional<std::filesystem::path> AppViewModel::chooseSingleFile() {
    const std::optional<std::filesystem::path> chosen = platform_.files.chooseFile();
    // A cancelled panel and an empty path both mean that nothing was chosen.
    if (!chosen || chosen->empty()) {
        return std::nullopt;
    }
    // "/data/./x/../a.iso/" becomes "/data/a.iso/" here, and the loop then takes off the final
    // slash. The size check keeps "/" from becoming empty.
    std::string text = chosen->lexically_normal().native();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    return std::filesystem::path(std::move(text));
}

void AppViewModel::chooseVerificationFile() {
    if (isVerifying_) {
        return;
    }
    if (std::optional<std::filesystem::path> chosen = chooseSingleFile()) {
        // The old outcome goes before the new file is set, so the result of one file is never
        // paired with the location of another.
        resetVerification();
        setVerifyURL(std::move(chosen));
    }
}

void AppViewModel::resetVerification() {
    // A new generation makes posts of the earlier run that are still queued fall away; cancelling
    // alone could not recall them.
    verifyGeneration_ = QUuid::createUuid();
    if (verifyTask_) {
        verifyTask_->cancel();
    }
    setVerifyProgress(0);
    setVerifyResult(std::nullopt);
    // A running task clears its own handle when it ends; destroying it here would wait for it.
    if (!isVerifying_) {
        verifyTask_.reset();
    }
}

void AppViewModel::verify() {
    // isVerifying_ and verifyTask_ are both checked because the end of a run clears them one after
    // the other.
    if (isVerifying_ || verifyTask_ || !verifyURL_) {
        return;
    }
    const std::filesystem::path url = *verifyURL_;
    const auto parsed =
        ChecksumManifestService::parseExpectedChecksum(expectedHash_, verifyAlgorithmOverride_);
    if (const auto* problem =
            std::get_if<ChecksumManifestService::ExpectedChecksumProblem>(&parsed)) {
        // No file is read. The progress of an earlier run goes with its result.
        resetVerification();
        // Any problem other than ambiguity is reported as an invalid hash.
        setVerifyResult(*problem == ChecksumManifestService::ExpectedChecksumProblem::ambiguous
                            ? VerificationResult::ambiguousExpectedHash()
                            : VerificationResult::invalidExpectedHash());
        return;
    }
    const auto expected = std::get<ChecksumManifestService::ExpectedChecksum>(parsed);
    const QString namedFile = otherNamedFile(expectedHash_, expected, url);
    resetVerification();
    // The handle was null on entry, so it can be set here only if a slot notified by the reset has
    // started a run of its own; that run is left in place.
    if (verifyTask_) {
        return;
    }
    const QUuid generation = QUuid::createUuid();
    verifyGeneration_ = generation;
    setIsVerifying(true);
    // The task works on its own copies of the location, the expected digest and the name, so later
    // edits in the model do not reach a run in progress.
    verifyTask_ = std::make_unique<BackgroundTask>(
        [this, generation, url, expected, namedFile](std::stop_token stop) {
            const HashAlgorithm algorithm = expected.algorithm;
            const auto progress = [this, generation](double fraction) {
                if (fraction >= 1.0) {
                    return;  // completion sets the final value
                }
                // The maximum is taken on the model thread, against the value shown at that
                // moment: a report of 0.4 arriving after 0.6 leaves 0.6.
                onModelThreadWhileCurrent(
                    &AppViewModel::verifyGeneration_, generation,
                    [this, fraction] { setVerifyProgress(std::max(verifyProgress_, fraction)); });
            };
            try {
                const HashService::FileHashResult result =
                    HashService::hashFile(url, QUuid::createUuid(), {algorithm}, progress, stop);
                // A stop requested after the last byte was read still drops the outcome.
                if (!stop.stop_requested()) {
                    const auto found = result.hashes.find(algorithm);
                    // A result that lacks the algorithm is compared as an empty digest.
                    const std::string actual =
                        found == result.hashes.end() ? std::string() : found->second;
                    const QString digest = QString::fromStdString(actual);
                    const VerificationResult outcome =
                        ChecksumManifestService::digestsMatch(actual, expected.hash)
                            ? VerificationResult::match(algorithm, digest, namedFile)
                            : VerificationResult::mismatch(algorithm, digest, namedFile);
                    onModelThreadWhileCurrent(&AppViewModel::verifyGeneration_, generation,
                                              [this, outcome] {
                                                  // The result is set before the progress, so whoever
                                                  // sees 1.0 already finds the outcome.
                                                  setVerifyResult(outcome);
                                                  setVerifyProgress(1.0);
                                              });
                }
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                // Cancellation is caught before this and reports nothing; other exceptions become
                // an error result naming the file, as in "File (/data/x.iso): Permission denied".
                const QString message = failureText(fileSubject(QStringLiteral("File"), url),
                                                    QString::fromUtf8(error.what()));
                onModelThreadWhileCurrent(
                    &AppViewModel::verifyGeneration_, generation,
                    [this, message] { setVerifyResult(VerificationResult::error(message)); });
            }
            // Posted whatever the generation, as a cancelled run must also release the model, or
            // verify() would refuse every later run. It cannot hit a successor's handle, because
            // none starts while this one is set.
            onModelThread([this] {
                // Slots notified here still find verifyTask_ set, so a verify() called from one
                // returns at its first check instead of storing a task that the next line would
                // destroy.
                setIsVerifying(false);
                verifyTask_.reset();
            });
        });
}

}  // namespace orlinde
