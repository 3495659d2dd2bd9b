/*
 * Turns the results of a run into something the user takes away: a list file, text on the
 * clipboard or a file shown in the file manager. An export checks that the format suits the
 * results, copies them into a snapshot, asks for a destination, and lets the typed name change the
 * format before export_ writes the snapshot in the background. isExporting_ is raised just before
 * that run starts and falls in its finishing callback. Failures reach the user through
 * setErrorMessage, but a cancelled export ends without a message.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include <QStringList>

#include "Cancellation.h"
#include "DisplayText.h"
#include "FilesModel.h"
#include "io/StandardizedPath.h"

namespace orlinde {
namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void FilesModel::setIsExporting(bool value) {
    assignNotifying(*this, isExporting_, value, &FilesModel::isExportingChanged);
}

std::vector<HashAlgorithm> FilesModel::gnuListAlgorithms() const {
    std::vector<HashAlgorithm> algorithms;
    // Without this return, no result would narrow the full set below, and an empty list would seem
    // to offer every algorithm that fits.
    if (results_.empty()) {
        return algorithms;
    }
    // Walks every result: a list must hold a digest for each file.
    AlgorithmSet inEveryResult = AlgorithmSet::all();
    for (const FileResult& result : results_) {
        const AlgorithmSet present = result.hashes.algorithms();
        for (HashAlgorithm algorithm : inEveryResult) {
            if (!present.contains(algorithm)) {
                inEveryResult.erase(algorithm);
            }
        }
    }
    // The order of this walk matters to exportResults, which takes the first entry when the caller
    // names no algorithm.
    for (HashAlgorithm algorithm : inEveryResult) {
        if (ListExport::fitsGNUList(algorithm)) {
            algorithms.push_back(algorithm);
        }
    }
    return algorithms;
}

bool FilesModel::canExport(ListExport::Format format) const {
    if (results_.empty()) {
        return false;
    }
    switch (ListExport::listFormat(format).algorithms) {
        case ListExport::AlgorithmRule::oneOfGNU:
            return !gnuListAlgorithms().empty();
        case ListExport::AlgorithmRule::crc32Only:
            return std::all_of(results_.begin(), results_.end(), [](const FileResult& result) {
                return result.hashes.contains(HashAlgorithm::crc32);
            });
        case ListExport::AlgorithmRule::every:
            return true;
    }
    return false;
}

void FilesModel::exportResults(ListExport::Format format, std::optional<HashAlgorithm> algorithm) {
    using ListExport::Format;
    // canExport also guards fitting.front() below: for the GNU format it is true only when
    // gnuListAlgorithms() is not empty.
    if (isProcessing_ || isExporting_ || export_.isActive() || isScanningFolders_ ||
        results_.empty() || !canExport(format)) {
        return;
    }
    if (format == Format::gnu) {
        const std::vector<HashAlgorithm> fitting = gnuListAlgorithms();
        if (!algorithm) {
            algorithm = fitting.front();
        } else if (std::find(fitting.begin(), fitting.end(), *algorithm) == fitting.end()) {
            return;
        }
    }
    const QString proposedName = fromUtf8(ListExport::suggestedFileName(format, algorithm));
    // Nothing changes the results while the panel is open; the export writes this snapshot.
    std::vector<HashService::FileHashResult> snapshot = resultsForExport();
    const std::optional<std::filesystem::path> chosen =
        platform_.files.chooseSaveLocation(proposedName, ListExport::deepestCommonFolder(snapshot));
    if (!chosen || chosen->empty() || !chosen->is_absolute()) {
        return;
    }
    const std::filesystem::path destination = standardized(*chosen);
    // GNU and BSD lists are often named *.txt, so ".txt" keeps them.
    if (const std::optional<Format> typed = ListExport::formatForFileName(destination.filename())) {
        // With format bsd, a typed name that maps to plainText stays a BSD list; with any other
        // mapping that differs from format, the typed name wins.
        const bool keepsList =
            *typed == Format::plainText && (format == Format::gnu || format == Format::bsd);
        if (*typed != format && !keepsList) {
            format = *typed;
        }
    }
    // The typed name may have switched the format since the first check, so the results are tested
    // against the new one.
    if (!canExport(format)) {
        setErrorMessage(
            QStringLiteral("An SFV list holds CRC-32 checksums, and these results have none."));
        return;
    }
    ListExport::ListOptions options;
    options.baseFolder = destination.parent_path();
    if (format == Format::gnu) {
        options.algorithm = algorithm;
    }
    setErrorMessage(std::nullopt);
    setIsExporting(true);
    // A checkable list whose folder does not hold every file fails before anything is
    // written, and says where it would fit. A cancel drops the failure with the run.
    export_.start(
        [this, snapshot = std::move(snapshot), format, options = std::move(options), destination](
            const RunTicket& ticket, const std::stop_token& stop) {
            // A cancel is no failure, so its exception ends here; another error is reported only
            // if no stop was asked for, and the ticket carries the message to the GUI thread.
            try {
                ListExport::write(snapshot, format, options, destination, stop);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                if (!stop.stop_requested()) {
                    ticket.deliver(
                        [this, message = failureMessage(error)] { setErrorMessage(message); });
                }
            }
        },
        [this] { setIsExporting(false); });
}

// Only asks the run to stop: isExporting_ stays true until the callback given to start() in
// exportResults clears it.
void FilesModel::cancelExport() {
    export_.reset();
}

std::vector<HashService::FileHashResult> FilesModel::resultsForExport() const {
    // Each result's row, from the rows' positions of their results: one pass, not a search
    // by id per result.
    std::vector<std::size_t> rowOfResult(results_.size(), jobs_.size());
    // Turns the row-to-result map round. With rows holding [1, noResult, 0], rowOfResult becomes
    // [2, 0], so the first result takes its path from the third job. A result without a row keeps
    // jobs_.size(), and no path is set for it.
    for (std::size_t row = 0; row < resultIndexByRow_.size(); ++row) {
        if (resultIndexByRow_[row] != noResult) {
            rowOfResult[resultIndexByRow_[row]] = row;
        }
    }
    std::vector<HashService::FileHashResult> converted;
    converted.reserve(results_.size());
    for (std::size_t at = 0; at < results_.size(); ++at) {
        const FileResult& result = results_[at];
        HashService::FileHashResult& entry = converted.emplace_back();
        if (rowOfResult[at] < jobs_.size()) {
            entry.path = jobs_[rowOfResult[at]].path.path();
        }
        entry.fileSize = result.fileSize;
        entry.modifiedAt = result.modifiedAt;
        entry.hashes = result.hashes.toHexMap();
        entry.duration = result.duration;
    }
    return converted;
}

// A job without a result leaves the clipboard as it was; otherwise it gets one "name: digest" line
// per algorithm, with no line break after the last.
void FilesModel::copyAllHashes(const QUuid& jobID) {
    const FileResult* found = result(jobID);
    if (!found) {
        return;
    }
    // The digests iterate in catalog order.
    QStringList lines;
    for (const auto& [algorithm, digest] : found->hashes) {
        lines.append(fromUtf8(algorithm.rawValue()) + QStringLiteral(": ") + fromUtf8(digest));
    }
    platform_.clipboard.setText(lines.join(QLatin1Char('\n')));
}

void FilesModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

void FilesModel::revealInFileManager(const QUuid& jobID) {
    if (const auto index = jobIndex(jobID)) {
        const std::filesystem::path file = jobs_[*index].path.path();
        // The file manager gets the path's own bytes; displayText serves the message alone.
        if (!platform_.fileManager.reveal(file)) {
            setErrorMessage(QStringLiteral("Couldn't show ") + displayText(file) +
                            QStringLiteral(" in a file manager."));
        }
    }
}

}  // namespace orlinde
