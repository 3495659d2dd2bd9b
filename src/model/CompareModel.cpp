/*
 * Holds the two paths to compare and hands the comparison to check_, which also takes its result
 * and progress. compare() clears the alert and starts the work, which passes its outcome back
 * through its RunTicket. A result goes to check_, a failure to the alert shared with the other
 * modes, and a cancellation to neither.
 */
#include "CompareModel.h"

#include "Cancellation.h"
#include "FileCheckRun.h"

namespace orlinde {
namespace {

// The service names the file at fault; a failure that belongs to neither (no memory for the
// buffers, say) names both.
QString comparisonFailureText(const std::filesystem::path& first,
                              const std::filesystem::path& second,
                              std::optional<HashService::comparison::Side> side,
                              const QString& reason) {
    const QString subjectA = fileSubject(QStringLiteral("File A"), first);
    const QString subjectB = fileSubject(QStringLiteral("File B"), second);
    if (!side) {
        return failureText(subjectA + QStringLiteral(" or ") + subjectB, reason);
    }
    return failureText(*side == HashService::comparison::Side::first ? subjectA : subjectB, reason);
}

}  // namespace

// The alert is shared, not owned, and must outlive this model; AppViewModel ensures that by
// declaring its alert ahead of the modes.
CompareModel::CompareModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

CompareModel::~CompareModel() = default;

void CompareModel::shutdown() {
    reset();
}

void CompareModel::setFirstPath(std::optional<std::filesystem::path> path) {
    assignNotifying(*this, firstPath_, std::move(path), &CompareModel::firstPathChanged);
}

void CompareModel::setSecondPath(std::optional<std::filesystem::path> path) {
    assignNotifying(*this, secondPath_, std::move(path), &CompareModel::secondPathChanged);
}

void CompareModel::chooseFile(ComparisonSlot slot) {
    if (std::optional<std::filesystem::path> chosen = check_.chooseFile(platform_.files)) {
        if (slot == ComparisonSlot::first) {
            setFirstPath(std::move(chosen));
        } else {
            setSecondPath(std::move(chosen));
        }
    }
}

void CompareModel::reset() {
    check_.reset();
}

void CompareModel::compare() {
    if (run_.isActive() || !firstPath_ || !secondPath_) {
        return;
    }
    // The work captures these copies, so choosing another file later cannot change what a started
    // run reads or which paths its failure text names.
    const std::filesystem::path first = *firstPath_;
    const std::filesystem::path second = *secondPath_;
    alert_.setMessage(std::nullopt);
    check_.start([this, first, second](const RunTicket& ticket, const std::stop_token& stop) {
        const auto publishFailure = [this, &ticket](const QString& message) {
            ticket.deliver([this, message] { alert_.setMessage(message); });
        };
        try {
            const HashService::FileComparisonResult result =
                HashService::compareFiles(first, second, check_.progressCallback(ticket), stop);
            // compareFiles may return normally although a stop came just before its end; that
            // result is dropped. Otherwise result and full progress travel in one delivery, so
            // neither is applied without the other.
            if (!stop.stop_requested()) {
                ticket.deliver([this, result] {
                    check_.setResult(result);
                    check_.setProgress(1.0);
                });
            }
        } catch (const CancellationError&) {
        } catch (const HashService::FileComparisonError& error) {
            publishFailure(
                comparisonFailureText(first, second, error.side(), failureMessage(error)));
        } catch (const std::exception& error) {
            // These errors carry no side, so the message names both files.
            publishFailure(
                comparisonFailureText(first, second, std::nullopt, failureMessage(error)));
        }
    });
}

}  // namespace orlinde
