/*
 * Compares two chosen files on a worker thread and publishes progress, result or failure on the
 * model thread. compareGeneration_ identifies the current run: resetComparison and compare() each
 * replace it, and what a worker publishes is tied to the generation it started under, so leftovers
 * of an earlier run are not shown. isComparing_ and compareTask_ stay set until the worker's last
 * call to the model thread clears them, and compare() refuses a new run until then.
 */
#include <algorithm>

#include "AppViewModel.h"
#include "Cancellation.h"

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

void AppViewModel::setCompareFirstURL(std::optional<std::filesystem::path> url) {
    assignNotifying(compareFirstURL_, std::move(url), &AppViewModel::compareFirstURLChanged);
}

void AppViewModel::setCompareSecondURL(std::optional<std::filesystem::path> url) {
    assignNotifying(compareSecondURL_, std::move(url), &AppViewModel::compareSecondURLChanged);
}

void AppViewModel::setCompareResult(std::optional<HashService::FileComparisonResult> result) {
    assignNotifying(compareResult_, std::move(result), &AppViewModel::compareResultChanged);
}

void AppViewModel::setCompareProgress(double progress) {
    assignNotifying(compareProgress_, progress, &AppViewModel::compareProgressChanged);
}

void AppViewModel::setIsComparing(bool value) {
    assignNotifying(isComparing_, value, &AppViewModel::isComparingChanged);
}

// Refuses during a run. When no file is chosen the old result stays; a chosen file discards it
// first, because it belonged to a different pair.
void AppViewModel::chooseComparisonFile(ComparisonSlot slot) {
    if (isComparing_) {
        return;
    }
    if (std::optional<std::filesystem::path> chosen = chooseSingleFile()) {
        resetComparison();
        if (slot == ComparisonSlot::first) {
            setCompareFirstURL(std::move(chosen));
        } else {
            setCompareSecondURL(std::move(chosen));
        }
    }
}

// Cancelling only asks the worker to stop. If one is running, progress returns to 0 and the result
// goes at once, but isComparing_ stays true, so compare() does nothing until that worker has
// ended.
void AppViewModel::resetComparison() {
    compareGeneration_ = QUuid::createUuid();
    if (compareTask_) {
        compareTask_->cancel();
    }
    setCompareProgress(0);
    setCompareResult(std::nullopt);
    // A running task clears its own handle when it ends; destroying it here would wait for it.
    if (!isComparing_) {
        compareTask_.reset();
    }
}

void AppViewModel::compare() {
    if (isComparing_ || compareTask_ || !compareFirstURL_ || !compareSecondURL_) {
        return;
    }
    const std::filesystem::path first = *compareFirstURL_;
    const std::filesystem::path second = *compareSecondURL_;
    resetComparison();
    // The setters in resetComparison notify listeners. If one of them called compare() in turn, a
    // task is already running here, and assigning over it would block this thread until it ended.
    if (compareTask_) {
        return;
    }
    setErrorMessage(std::nullopt);
    const QUuid generation = QUuid::createUuid();
    compareGeneration_ = generation;
    setIsComparing(true);
    compareTask_ =
        std::make_unique<BackgroundTask>([this, generation, first, second](std::stop_token stop) {
            const auto progress = [this, generation](double fraction) {
                if (fraction >= 1.0) {
                    return;  // completion sets the final value
                }
                // The bar never moves backwards within a run: with 0.6 shown, a late 0.4 leaves
                // 0.6.
                onModelThreadWhileCurrent(
                    &AppViewModel::compareGeneration_, generation,
                    [this, fraction] { setCompareProgress(std::max(compareProgress_, fraction)); });
            };
            const auto publishFailure = [this, generation](const QString& message) {
                onModelThreadWhileCurrent(&AppViewModel::compareGeneration_, generation,
                                          [this, message] { setErrorMessage(message); });
            };
            try {
                const HashService::FileComparisonResult result =
                    HashService::compareFiles(first, second, progress, stop);
                // A stop can be requested after the comparison has finished its work, when
                // compareFiles returns normally instead of throwing; such a result is discarded.
                if (!stop.stop_requested()) {
                    onModelThreadWhileCurrent(&AppViewModel::compareGeneration_, generation,
                                              [this, result] {
                                                  setCompareResult(result);
                                                  setCompareProgress(1.0);
                                              });
                }
            } catch (const CancellationError&) {
            } catch (const HashService::FileComparisonError& error) {
                publishFailure(comparisonFailureText(first, second, error.side(),
                                                     QString::fromUtf8(error.what())));
            } catch (const std::exception& error) {
                publishFailure(comparisonFailureText(first, second, std::nullopt,
                                                     QString::fromUtf8(error.what())));
            }
            // Not tied to the generation, unlike the calls above: a run that was reset must still
            // clear the flag and its handle, or compare() would refuse every later run.
            onModelThread([this] {
                setIsComparing(false);
                compareTask_.reset();
            });
        });
}

}  // namespace orlinde
