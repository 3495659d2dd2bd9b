#include <algorithm>
#include <string_view>
#include <vector>

#include <QStringList>

#include "AppViewModel.h"
#include "Cancellation.h"
#include "io/StandardizedPath.h"

namespace orlinde {
namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void AppViewModel::setIsExporting(bool value) {
    if (isExporting_ != value) {
        isExporting_ = value;
        Q_EMIT isExportingChanged();
    }
}

// Interim: the checkable lists arrive with the list formats.
std::vector<HashAlgorithm> AppViewModel::gnuListAlgorithms() const {
    return {};
}

bool AppViewModel::canExport(ManifestService::Format format) const {
    return !results_.empty() &&
           (format == ManifestService::Format::plainText ||
            format == ManifestService::Format::csv || format == ManifestService::Format::json);
}

void AppViewModel::exportResults(ManifestService::Format format,
                                 std::optional<HashAlgorithm> /*algorithm*/) {
    if (isProcessing_ || isExporting_ || exportTask_ || isScanningFolders_ || !canExport(format)) {
        return;
    }
    const QString proposedName =
        QStringLiteral("checksums.") + fromUtf8(ManifestService::fileExtension(format));
    const std::optional<std::filesystem::path> destination =
        platform_.files.chooseSaveLocation(proposedName, {});
    if (!destination || destination->empty()) {
        return;
    }
    std::vector<HashService::FileHashResult> snapshot = results_;
    setErrorMessage(std::nullopt);
    setIsExporting(true);
    exportTask_ =
        std::make_unique<BackgroundTask>([this, snapshot = std::move(snapshot), format,
                                          destination = *destination](std::stop_token stop) {
            try {
                ManifestService::write(snapshot, format, destination, stop);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                if (!stop.stop_requested()) {
                    onModelThread([this, message = QString::fromUtf8(error.what())] {
                        if (exportTask_ && !exportTask_->isCancelled()) {
                            setErrorMessage(message);
                        }
                    });
                }
            }
            onModelThread([this] {
                setIsExporting(false);
                exportTask_.reset();
            });
        });
}

void AppViewModel::cancelExport() {
    if (exportTask_) {
        exportTask_->cancel();
    }
}

void AppViewModel::copyAllHashes(const QUuid& jobID) {
    const auto found = resultByJobID_.constFind(jobID);
    if (found == resultByJobID_.constEnd()) {
        return;
    }
    // The digest map iterates in catalog order.
    QStringList lines;
    for (const auto& [algorithm, digest] : found->hashes) {
        lines.append(fromUtf8(algorithm.rawValue()) + QStringLiteral(": ") + fromUtf8(digest));
    }
    platform_.clipboard.setText(lines.join(QLatin1Char('\n')));
}

void AppViewModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

void AppViewModel::revealInFileManager(const QUuid& jobID) {
    if (const auto index = jobIndex(jobID)) {
        platform_.fileManager.reveal(jobs_[*index].url);
    }
}

}  // namespace orlinde
