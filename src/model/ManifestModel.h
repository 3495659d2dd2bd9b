#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "ErrorAlert.h"
#include "HashAlgorithm.h"
#include "ModeRun.h"
#include "PlatformPanels.h"
#include "checksumlist/ChecksumList.h"

namespace orlinde {

namespace ChecksumListService {
class CompactChecksumList;
}

// The state of the Manifest mode, on the GUI thread: a checksum list, the root folder its
// paths are taken in, and the verdict of every entry. An entry is known by its index in the
// loaded list. The entries are held packed and their states as one word each, so that a list
// of a million entries stays small; the screen is told of changed rows in batches, at most
// once per turn of the GUI thread.
class ManifestModel : public QObject {
    Q_OBJECT

public:
    ManifestModel(PlatformPanels platform, ErrorAlert& alert, QObject* parent = nullptr);
    ~ManifestModel() override;

    // Stops the mode's background work; called when the window's content goes away.
    void shutdown();

    const std::optional<std::filesystem::path>& listPath() const { return listPath_; }
    const std::optional<std::filesystem::path>& rootPath() const { return rootPath_; }

    // The entries of the loaded list, in line order.
    std::size_t entryCount() const { return states_.size(); }
    bool hasEntries() const { return !states_.empty(); }
    // Unpacked when asked for: a screen asks for the rows it shows.
    ChecksumListEntry entry(std::size_t index) const;
    ListEntryState state(std::size_t index) const;
    // The kind alone, which costs no copy of a text.
    ListEntryState::Kind stateKind(std::size_t index) const;

    // As the list's reading gave them; a screen shows each through displayText.
    const std::vector<std::string>& warnings() const { return warnings_; }
    std::int64_t ignoredLineCount() const { return lineCounts_.ignored; }
    std::int64_t unsupportedLineCount() const { return lineCounts_.unsupported; }
    // Of the unsupported lines: those whose 64-digit digest may be SHA-256 or BLAKE3, with
    // nothing in the list's name to tell which.
    std::int64_t ambiguousLineCount() const { return lineCounts_.ambiguous; }
    double progress() const { return progress_; }
    bool isLoading() const { return isLoading_; }
    bool isVerifying() const { return isVerifying_; }
    std::int64_t matchedCount() const { return counts_.matched; }
    std::int64_t mismatchCount() const { return counts_.mismatched; }
    // Entries that could not be verified, other than those whose file is not there.
    std::int64_t errorCount() const { return counts_.failed; }
    // Entries whose file is not there: counted apart, as a tree may lawfully lack files.
    std::int64_t notPresentCount() const { return counts_.notPresent; }
    // After a finished run: the regular files beneath the root that no entry names (relative
    // paths, their own bytes, in walk order); nothing before a run finished.
    const std::optional<std::vector<std::string>>& unlistedFiles() const { return unlisted_.first; }
    // With the unlisted files: the folders beneath the root that their search could not
    // read, which may hold more ("Couldn't read 1 folder: a/b (Permission denied)"); empty
    // when it read every folder, and before a run finished.
    const QString& unlistedNotice() const { return unlisted_.second; }
    // A finished run in which every file that is there matched.
    bool runSucceeded() const;
    // Whether an entry of the loaded list names its file by an absolute path (hashdeep writes
    // them), and whether such paths inside the root are verified as the files they name;
    // otherwise they fail, as a list may not reach outside the root.
    bool hasAbsolutePaths() const { return hasAbsolutePaths_; }
    bool acceptsAbsolutePaths() const { return acceptsAbsolutePaths_; }
    // Not during a load or a run; a verdict given under the other choice is dropped. A new
    // list starts without it.
    void setAcceptsAbsolutePaths(bool accepted);
    // Whether the screen shows only the entries that did not match: a choice for the list it
    // was made for, so that every list opens with all its entries shown.
    bool problemsOnly() const { return problemsOnly_; }
    void setProblemsOnly(bool on);

    void chooseListFile();
    // The load behind chooseListFile. The root becomes `root`, or else the list's folder.
    // `ambiguousDigestAlgorithm` reads the digests that fit several algorithms.
    void loadList(const std::filesystem::path& list,
                  const std::optional<std::filesystem::path>& root = std::nullopt,
                  std::optional<HashAlgorithm> ambiguousDigestAlgorithm = std::nullopt);
    // Reads the chosen list again, its ambiguous digests as `algorithm`.
    void resolveAmbiguity(HashAlgorithm algorithm);
    // Asks where to save, then writes every entry's verdict and the unlisted files as CSV or
    // JSON by the chosen name, whole or not at all.
    void exportReport();
    bool canExportReport() const;
    bool isExportingReport() const { return isExportingReport_; }
    void chooseRoot();
    void setRoot(const std::filesystem::path& root);  // behind chooseRoot
    void cancelVerification();
    void clear();
    void verify();
    void copyText(const QString& text);

Q_SIGNALS:
    void listPathChanged();
    void rootPathChanged();
    // The entries were replaced as a whole, or rows first..last changed state.
    void entriesReset();
    void entriesChanged(int first, int last);
    void warningsChanged();
    void lineCountsChanged();
    void progressChanged();
    void isLoadingChanged();
    void isVerifyingChanged();
    void countsChanged();
    void unlistedFilesChanged();  // with the notice
    void absolutePathsChanged();  // whether the list has them, or the choice
    void problemsOnlyChanged();
    void isExportingReportChanged();

private:
    struct LoadedList;
    struct RunMailbox;
    // What a run says of one entry.
    struct Verdict {
        std::size_t index;  // in the loaded list
        ListEntryState state;
    };
    struct LineCounts {
        std::int64_t ignored = 0;
        std::int64_t unsupported = 0;
        std::int64_t ambiguous = 0;
        bool operator==(const LineCounts&) const = default;
    };
    struct Counts {
        std::int64_t matched = 0;
        std::int64_t mismatched = 0;
        std::int64_t failed = 0;      // not counting the files that are not there
        std::int64_t notPresent = 0;  // failed because the listed file is not there
        bool operator==(const Counts&) const = default;
    };
    // The texts of the states: a failure's message held once for all the entries that have it,
    // and a mismatch's digest as its bytes.
    struct StateTexts {
        std::vector<std::string> messages;
        std::unordered_map<std::string, std::uint32_t> messageIndex;
        std::string digests;                    // one after another
        std::vector<std::uint32_t> digestEnds;  // where each ends in digests
    };
    // The unlisted files with the notice of the folders their search could not read.
    using Unlisted = std::pair<std::optional<std::vector<std::string>>, QString>;

    void installList(LoadedList&& loaded);
    // What arrived from the run since the last turn, applied in one step.
    void takeDeliveries(RunMailbox& mailbox);
    // State words: the kind in the low bits, the not-present mark, and where the state's text
    // is in texts_ above them.
    std::uint32_t packedState(const ListEntryState& state);
    static ListEntryState unpackedState(std::uint32_t word, const StateTexts& texts);
    void setAllQueued();
    void resetCounters();
    void forgetLoadedList();
    void setProgress(double progress);
    void setIsLoading(bool value);
    void setIsVerifying(bool value);
    void setIsExportingReport(bool value);
    void setListPath(std::optional<std::filesystem::path> path);
    void setRootPath(std::optional<std::filesystem::path> path);

    PlatformPanels platform_;
    ErrorAlert& alert_;

    std::optional<std::filesystem::path> listPath_;
    std::optional<std::filesystem::path> rootPath_;
    // Shared, read-only once loaded, with the runs that read it.
    std::shared_ptr<const ChecksumListService::CompactChecksumList> entries_;
    std::vector<std::uint32_t> states_;
    StateTexts texts_;
    std::vector<std::string> warnings_;
    LineCounts lineCounts_;
    bool hasAbsolutePaths_ = false;
    bool acceptsAbsolutePaths_ = false;
    bool problemsOnly_ = false;
    double progress_ = 0;
    bool isLoading_ = false;
    bool isVerifying_ = false;
    bool isExportingReport_ = false;
    Counts counts_;
    Unlisted unlisted_;

    // Declared after the state their runs write: each stops and waits for its worker first.
    ModeRun loadRun_{*this};
    ModeRun verifyRun_{*this};
    ModeRun reportRun_{*this};
};

}  // namespace orlinde
