#include "ManifestModel.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "Cancellation.h"
#include "WalkNotice.h"
#include "checksumlist/ChecksumListLoading.h"
#include "checksumlist/CompactChecksumList.h"
#include "checksumlist/ListVerification.h"
#include "checksumlist/UnlistedFiles.h"
#include "export/VerificationReport.h"
#include "io/StandardizedPath.h"

namespace orlinde {

using ChecksumListService::CompactChecksumList;

namespace {

// How often the list being packed checks for a stop.
constexpr std::size_t loadCancellationInterval = 256;

// A state word: the kind in the low three bits, then the not-present mark, then whether the
// text is a digest held as bytes, then the index + 1 of the state's text (0: none).
constexpr std::uint32_t kindMask = 0x7;
constexpr std::uint32_t missingBit = 0x8;
constexpr std::uint32_t digestBit = 0x10;
constexpr int textShift = 5;
constexpr std::uint32_t queuedWord = static_cast<std::uint32_t>(ListEntryState::Kind::queued);
constexpr std::uint32_t verifyingWord = static_cast<std::uint32_t>(ListEntryState::Kind::verifying);

ListEntryState::Kind kindOf(std::uint32_t word) {
    return static_cast<ListEntryState::Kind>(word & kindMask);
}

int hexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    return digit >= 'a' && digit <= 'f' ? digit - 'a' + 10 : -1;
}

// The bytes of a lowercase hexadecimal digest, appended; false (and nothing appended) for any
// other text.
bool appendDigestBytes(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    const std::size_t start = bytes.size();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            bytes.resize(start);
            return false;
        }
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return true;
}

}  // namespace

// What a finished load hands to the GUI thread, installed there in one step.
struct ManifestModel::LoadedList {
    std::shared_ptr<CompactChecksumList> entries;
    std::vector<std::string> warnings;
    LineCounts lineCounts;
    bool hasAbsolutePaths = false;
};

// What a verification run has found since the GUI thread last looked: the worker adds to it
// and posts one delivery while none is waiting, so a run of many small files costs the GUI
// thread one step per turn rather than one per file.
struct ManifestModel::RunMailbox {
    std::mutex mutex;
    std::vector<std::size_t> started;
    std::vector<Verdict> verdicts;
    Counts counts;
    double progress = 0;
    bool posted = false;
};

ManifestModel::ManifestModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent)
    : QObject(parent), platform_(platform), alert_(alert) {}

ManifestModel::~ManifestModel() = default;

void ManifestModel::shutdown() {
    loadRun_.reset();
    cancelVerification();
    reportRun_.reset();
}

ChecksumListEntry ManifestModel::entry(std::size_t index) const {
    ChecksumListEntry result;
    if (entries_ && index < states_.size()) {
        entries_->entryAt(index, result);
    }
    return result;
}

ListEntryState ManifestModel::state(std::size_t index) const {
    return index < states_.size() ? unpackedState(states_[index], texts_) : ListEntryState();
}

ListEntryState ManifestModel::unpackedState(std::uint32_t word, const StateTexts& texts) {
    ListEntryState state;
    state.kind = kindOf(word);
    state.missing = (word & missingBit) != 0;
    const std::uint32_t text = word >> textShift;
    if (text == 0) {
        return state;
    }
    if ((word & digestBit) == 0) {
        state.text = texts.messages[text - 1];
        return state;
    }
    static constexpr char digits[] = "0123456789abcdef";
    const std::uint32_t begin = text == 1 ? 0 : texts.digestEnds[text - 2];
    const std::uint32_t end = texts.digestEnds[text - 1];
    state.text.resize(2 * static_cast<std::size_t>(end - begin));
    for (std::uint32_t i = begin; i < end; ++i) {
        const auto byte = static_cast<std::uint8_t>(texts.digests[i]);
        state.text[2 * (i - begin)] = digits[byte >> 4];
        state.text[2 * (i - begin) + 1] = digits[byte & 0x0F];
    }
    return state;
}

ListEntryState::Kind ManifestModel::stateKind(std::size_t index) const {
    return index < states_.size() ? kindOf(states_[index]) : ListEntryState::Kind::queued;
}

std::uint32_t ManifestModel::packedState(const ListEntryState& state) {
    std::uint32_t word = static_cast<std::uint32_t>(state.kind);
    if (state.missing) {
        word |= missingBit;
    }
    if (state.text.empty()) {
        return word;
    }
    // A mismatch's digest is its own, held as bytes; a failure's message is mostly that of
    // many others.
    if (state.kind == ListEntryState::Kind::mismatch &&
        appendDigestBytes(state.text, texts_.digests)) {
        texts_.digestEnds.push_back(static_cast<std::uint32_t>(texts_.digests.size()));
        return word | digestBit | static_cast<std::uint32_t>(texts_.digestEnds.size()) << textShift;
    }
    const auto [found, isNew] = texts_.messageIndex.try_emplace(
        state.text, static_cast<std::uint32_t>(texts_.messages.size() + 1));
    if (isNew) {
        texts_.messages.push_back(state.text);
    }
    return word | found->second << textShift;
}

void ManifestModel::chooseListFile() {
    if (isVerifying_ || isLoading_ || loadRun_.isActive()) {
        return;
    }
    const std::optional<std::filesystem::path> chosen = platform_.files.chooseFile();
    if (!chosen) {
        return;
    }
    loadList(*chosen);
}

void ManifestModel::resolveAmbiguity(HashAlgorithm algorithm) {
    if (!listPath_ || lineCounts_.ambiguous == 0) {
        return;
    }
    // Read again with the choice; the root stays what it is.
    const std::filesystem::path list = *listPath_;
    loadList(list, rootPath_, algorithm);
}

void ManifestModel::setListPath(std::optional<std::filesystem::path> path) {
    assignNotifying(*this, listPath_, std::move(path), &ManifestModel::listPathChanged);
}

void ManifestModel::setRootPath(std::optional<std::filesystem::path> path) {
    assignNotifying(*this, rootPath_, std::move(path), &ManifestModel::rootPathChanged);
}

void ManifestModel::loadList(const std::filesystem::path& list,
                             const std::optional<std::filesystem::path>& root,
                             std::optional<HashAlgorithm> ambiguousDigestAlgorithm) {
    // The same guards as the panel: one load at a time, and none while a run goes.
    if (isVerifying_ || isLoading_ || loadRun_.isActive()) {
        return;
    }
    cancelVerification();

    if (listPath_ != list) {
        setListPath(list);
        // The choice was made for the other list.
        assignNotifying(*this, acceptsAbsolutePaths_, false, &ManifestModel::absolutePathsChanged);
    }
    // A list usually names its files relative to its own folder: that is the first guess at
    // the root, which the user may still replace.
    setRootPath(root ? standardized(*root)
                     : standardized(std::filesystem::absolute(list)).parent_path());
    forgetLoadedList();
    setIsLoading(true);

    loadRun_.start(
        [this, list, ambiguousDigestAlgorithm](const RunTicket& ticket,
                                               const std::stop_token& stop) {
            try {
                LoadedList loaded;
                loaded.entries = std::make_shared<CompactChecksumList>();
                // The screen holds only so many entries: a longer list is refused as soon
                // as it shows to be longer.
                ChecksumListService::EntryBudget budget;
                std::size_t taken = 0;
                const ChecksumListParseResult parsed = ChecksumListService::loadEach(
                    list,
                    [&](ChecksumListEntry&& entry) {
                        budget.take(entry);
                        if (taken++ % loadCancellationInterval == 0) {
                            throwIfCancelled(stop);
                        }
                        loaded.hasAbsolutePaths =
                            loaded.hasAbsolutePaths || entry.relativePath.starts_with('/');
                        loaded.entries->append(entry);
                    },
                    stop, {}, ambiguousDigestAlgorithm);
                throwIfCancelled(stop);
                loaded.entries->finish();
                // Built here, so that the GUI thread and the runs only read the list.
                loaded.entries->indexPositions();
                loaded.warnings = parsed.warnings;
                loaded.lineCounts = {parsed.ignoredLineCount, parsed.unsupportedLineCount,
                                     parsed.ambiguousDigestLineCount};
                ticket.deliver([this, loaded = std::move(loaded)]() mutable {
                    installList(std::move(loaded));
                });
            } catch (const CancellationError&) {
                // A cleared or replaced load ends silently.
            } catch (const std::exception& error) {
                ticket.deliver(
                    [this, message = failureMessage(error)] { alert_.setMessage(message); });
            }
        },
        [this] { setIsLoading(false); });
}

void ManifestModel::installList(LoadedList&& loaded) {
    states_.assign(loaded.entries->entryCount(), queuedWord);
    entries_ = std::move(loaded.entries);
    Q_EMIT entriesReset();
    assignNotifying(*this, warnings_, std::move(loaded.warnings), &ManifestModel::warningsChanged);
    assignNotifying(*this, lineCounts_, loaded.lineCounts, &ManifestModel::lineCountsChanged);
    assignNotifying(*this, hasAbsolutePaths_, loaded.hasAbsolutePaths,
                    &ManifestModel::absolutePathsChanged);
}

void ManifestModel::chooseRoot() {
    if (isVerifying_ || isLoading_) {
        return;
    }
    // The chooser opens where the root is now: after a list was chosen, the list's folder.
    const std::optional<std::filesystem::path> chosen =
        platform_.files.chooseFolder(rootPath_.value_or(std::filesystem::path()));
    if (!chosen) {
        return;
    }
    setRoot(*chosen);
}

void ManifestModel::setRoot(const std::filesystem::path& root) {
    if (isVerifying_ || isLoading_) {
        return;
    }
    cancelVerification();
    setRootPath(standardized(root));
    setAllQueued();
    setProgress(0);
    resetCounters();
}

void ManifestModel::cancelVerification() {
    if (!isVerifying_ && !verifyRun_.isActive()) {
        return;
    }
    verifyRun_.reset();
    // Entries that were being verified go back to the queue; finished ones and the counters
    // keep what the run found.
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::size_t last = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (kindOf(states_[i]) == ListEntryState::Kind::verifying) {
            states_[i] = queuedWord;
            first = std::min(first, i);
            last = i;
        }
    }
    if (first <= last) {
        Q_EMIT entriesChanged(static_cast<int>(first), static_cast<int>(last));
    }
}

void ManifestModel::clear() {
    cancelVerification();
    // A running load stays loading until its worker has returned.
    loadRun_.reset();
    setListPath(std::nullopt);
    setRootPath(std::nullopt);
    forgetLoadedList();
    assignNotifying(*this, acceptsAbsolutePaths_, false, &ManifestModel::absolutePathsChanged);
}

void ManifestModel::setAcceptsAbsolutePaths(bool accepted) {
    if (isVerifying_ || isLoading_ || accepted == acceptsAbsolutePaths_) {
        return;
    }
    assignNotifying(*this, acceptsAbsolutePaths_, accepted, &ManifestModel::absolutePathsChanged);
    // What the entries' verdicts were judged under no longer holds.
    setAllQueued();
    setProgress(0);
    resetCounters();
}

void ManifestModel::setProblemsOnly(bool on) {
    assignNotifying(*this, problemsOnly_, on, &ManifestModel::problemsOnlyChanged);
}

// Entries, warnings, line counts, progress, counters and the view's filter of the loaded list.
void ManifestModel::forgetLoadedList() {
    entries_.reset();
    states_.clear();
    states_.shrink_to_fit();
    texts_ = StateTexts();
    Q_EMIT entriesReset();
    assignNotifying(*this, warnings_, std::vector<std::string>(), &ManifestModel::warningsChanged);
    assignNotifying(*this, lineCounts_, LineCounts(), &ManifestModel::lineCountsChanged);
    assignNotifying(*this, hasAbsolutePaths_, false, &ManifestModel::absolutePathsChanged);
    setProblemsOnly(false);
    setProgress(0);
    resetCounters();
}

void ManifestModel::verify() {
    if (isVerifying_ || verifyRun_.isActive() || isLoading_ || !rootPath_ || states_.empty()) {
        return;
    }
    setIsVerifying(true);
    setAllQueued();
    setProgress(0);
    resetCounters();

    auto mailbox = std::make_shared<RunMailbox>();
    verifyRun_.start(
        [this, mailbox, entries = entries_, root = *rootPath_,
         list = listPath_.value_or(std::filesystem::path()),
         absolute = acceptsAbsolutePaths_](const RunTicket& ticket, const std::stop_token& stop) {
            // Called with the mailbox locked, after adding to it.
            const auto post = [&] {
                if (!mailbox->posted) {
                    mailbox->posted = true;
                    ticket.deliver([this, mailbox] { takeDeliveries(*mailbox); });
                }
            };
            std::vector<std::size_t> startedPositions;
            std::vector<std::size_t> finishedPositions;
            ChecksumListService::ListVerificationObserver observer;
            observer.groupStarted = [&](const ListedFileGroup&, std::size_t index, std::size_t) {
                entries->positionsOf(index, startedPositions);
                const std::lock_guard lock(mailbox->mutex);
                mailbox->started.insert(mailbox->started.end(), startedPositions.begin(),
                                        startedPositions.end());
                post();
            };
            observer.progress = [&](double fraction) {
                const std::lock_guard lock(mailbox->mutex);
                mailbox->progress = std::max(mailbox->progress, fraction);
                post();
            };
            observer.groupFinished = [&](const ChecksumListService::ListGroupResult& result) {
                entries->positionsOf(result.index, finishedPositions);
                const std::lock_guard lock(mailbox->mutex);
                std::int64_t notPresent = 0;
                for (std::size_t i = 0; i < result.verdicts.size() && i < finishedPositions.size();
                     ++i) {
                    const ListEntryState& state = result.verdicts[i].state;
                    if (state.kind == ListEntryState::Kind::failed && state.missing) {
                        ++notPresent;
                    }
                    mailbox->verdicts.push_back({finishedPositions[i], state});
                }
                mailbox->counts.matched += result.matched;
                mailbox->counts.mismatched += result.mismatched;
                mailbox->counts.failed += result.failed - notPresent;
                mailbox->counts.notPresent += notPresent;
                mailbox->progress = std::max(
                    mailbox->progress, result.count == 0 ? 1.0
                                                         : static_cast<double>(result.index + 1) /
                                                               static_cast<double>(result.count));
                post();
            };
            try {
                ChecksumListService::verifyGroups(*entries, root, observer, stop,
                                                  {0, nullptr, absolute});
                // The files beneath the root that no entry names, once every entry was judged;
                // the entries are unpacked one at a time.
                ChecksumListService::UnlistedFiles unlisted =
                    ChecksumListService::findUnlistedFilesOf(
                        [&entries](const std::function<void(std::string_view)>& visit) {
                            entries->forEachEntry([&](std::size_t, const ChecksumListEntry& entry) {
                                visit(entry.relativePath);
                            });
                        },
                        root, list, stop, absolute);
                // Only a folder that could not be read leaves the answer partial: links and
                // special files are no regular files, so never unlisted files.
                WalkSkips unread;
                for (FolderWalk::UnreadableFolder& folder : unlisted.walk.unreadableFolders) {
                    // Named as the unlisted files are, relative to the root.
                    folder.path = folder.path.lexically_relative(unlisted.walked);
                    unread.unreadableFolders.push_back(std::move(folder));
                }
                ticket.deliver(
                    [this, found = Unlisted(std::move(unlisted.paths),
                                            walkNoticeText(unread).value_or(QString()))]() mutable {
                        assignNotifying(*this, unlisted_, std::move(found),
                                        &ManifestModel::unlistedFilesChanged);
                    });
            } catch (const CancellationError&) {
                // A cancelled or replaced run ends silently.
            } catch (const std::exception& error) {
                ticket.deliver(
                    [this, message = failureMessage(error)] { alert_.setMessage(message); });
            }
        },
        [this] { setIsVerifying(false); });
}

void ManifestModel::takeDeliveries(RunMailbox& mailbox) {
    std::vector<std::size_t> started;
    std::vector<Verdict> verdicts;
    Counts counts;
    double progress = 0;
    {
        const std::lock_guard lock(mailbox.mutex);
        started.swap(mailbox.started);
        verdicts.swap(mailbox.verdicts);
        counts = std::exchange(mailbox.counts, Counts());
        progress = mailbox.progress;
        mailbox.posted = false;
    }
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::size_t last = 0;
    const auto changed = [&](std::size_t index, std::uint32_t word) {
        if (index < states_.size() && states_[index] != word) {
            states_[index] = word;
            first = std::min(first, index);
            last = std::max(last, index);
        }
    };
    // A group starts before it finishes: a verdict of this batch comes after its start.
    for (const std::size_t index : started) {
        changed(index, verifyingWord);
    }
    for (const Verdict& verdict : verdicts) {
        changed(verdict.index, packedState(verdict.state));
    }
    if (first <= last) {
        Q_EMIT entriesChanged(static_cast<int>(first), static_cast<int>(last));
    }
    Counts total = counts_;
    total.matched += counts.matched;
    total.mismatched += counts.mismatched;
    total.failed += counts.failed;
    total.notPresent += counts.notPresent;
    assignNotifying(*this, counts_, total, &ManifestModel::countsChanged);
    setProgress(std::max(progress_, progress));
}

void ManifestModel::setAllQueued() {
    std::size_t first = std::numeric_limits<std::size_t>::max();
    std::size_t last = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i] != queuedWord) {
            states_[i] = queuedWord;
            first = std::min(first, i);
            last = i;
        }
    }
    texts_ = StateTexts();
    if (first <= last) {
        Q_EMIT entriesChanged(static_cast<int>(first), static_cast<int>(last));
    }
}

void ManifestModel::resetCounters() {
    assignNotifying(*this, counts_, Counts(), &ManifestModel::countsChanged);
    assignNotifying(*this, unlisted_, Unlisted(), &ManifestModel::unlistedFilesChanged);
}

bool ManifestModel::canExportReport() const {
    return !isVerifying_ && !isLoading_ && !reportRun_.isActive() && !states_.empty();
}

void ManifestModel::exportReport() {
    if (!canExportReport()) {
        return;
    }
    const std::filesystem::path startFolder =
        listPath_ ? listPath_->parent_path() : std::filesystem::path();
    const std::optional<std::filesystem::path> chosen =
        platform_.files.chooseSaveLocation(QStringLiteral("report.csv"), startFolder);
    if (!chosen || chosen->empty() || !chosen->is_absolute()) {
        return;
    }
    const std::filesystem::path destination = standardized(*chosen);
    const std::optional<VerificationReport::Format> format =
        VerificationReport::formatForFileName(destination.filename());
    if (!format) {
        alert_.setMessage(QStringLiteral("A report's name must end in .csv or .json."));
        return;
    }
    alert_.setMessage(std::nullopt);
    // The report is the state of this moment: the panel was modal, and no run is active. The
    // worker unpacks it.
    reportRun_.start(
        [this, entries = entries_, states = states_, texts = texts_, unlisted = unlisted_.first,
         format = *format, destination](const RunTicket& ticket, const std::stop_token& stop) {
            try {
                VerificationReport::Report report;
                report.entries.reserve(entries->entryCount());
                entries->forEachEntry([&](std::size_t position, const ChecksumListEntry& entry) {
                    report.entries.push_back({entry, unpackedState(states[position], texts)});
                });
                report.unlistedPaths = unlisted;
                VerificationReport::write(report, format, destination, stop);
            } catch (const CancellationError&) {
            } catch (const std::exception& error) {
                ticket.deliver(
                    [this, message = failureMessage(error)] { alert_.setMessage(message); });
            }
        },
        [this] { setIsExportingReport(false); });
    setIsExportingReport(true);
}

bool ManifestModel::runSucceeded() const {
    const std::int64_t judged =
        counts_.matched + counts_.mismatched + counts_.failed + counts_.notPresent;
    return !isVerifying_ && !states_.empty() &&
           judged == static_cast<std::int64_t>(states_.size()) && counts_.matched >= 1 &&
           counts_.mismatched == 0 && counts_.failed == 0;
}

void ManifestModel::copyText(const QString& text) {
    platform_.clipboard.setText(text);
}

void ManifestModel::setProgress(double progress) {
    assignNotifying(*this, progress_, progress, &ManifestModel::progressChanged);
}

void ManifestModel::setIsLoading(bool value) {
    assignNotifying(*this, isLoading_, value, &ManifestModel::isLoadingChanged);
}

void ManifestModel::setIsExportingReport(bool value) {
    assignNotifying(*this, isExportingReport_, value, &ManifestModel::isExportingReportChanged);
}

void ManifestModel::setIsVerifying(bool value) {
    assignNotifying(*this, isVerifying_, value, &ManifestModel::isVerifyingChanged);
}

}  // namespace orlinde
