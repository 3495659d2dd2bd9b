/*
 * Presents the jobs of the Files model as a flat list and puts a folder part before file names
 * that occur more than once. Job data is read from model_ on request, while rowCount_ and two
 * arrays, with a name hash and a number of digest lines per row, are kept here and follow its
 * signals. Adding or removing a row drops the cached hints of its name, and folderHint works them
 * out again through distinguishingFolders when asked.
 */
#include "FileQueueModel.h"

#include <algorithm>
#include <unordered_map>

#include "DisplayText.h"
#include "FilesModel.h"
#include "Theme.h"

namespace orlinde {
namespace {

constexpr std::size_t none = std::string_view::npos;

// Where the folder or file name that ends at the separator `end` of `text` begins.
std::size_t componentStart(std::string_view text, std::size_t end) {
    // end - 1 would wrap to npos here and make rfind search the whole text.
    if (end == 0) {
        return 0;
    }
    const std::size_t before = text.rfind('/', end - 1);
    return before == none ? 0 : before + 1;
}

QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// For /home/a/x/f, /home/b/x/f and /home/b/y/f the common folder is /home/, and the hints are
// a/x/, b/x/ and y/, since x/f occurs twice. folderHint passes paths that have the same file name.
// The results are views into the given paths and must not outlive their text. A single path gets
// an empty hint.
std::vector<std::string_view> distinguishingFolders(const std::vector<std::string_view>& paths) {
    std::vector<std::string_view> hints(paths.size());
    if (paths.size() < 2) {
        return hints;
    }
    // Starts as the whole first path and is cut back by each path in turn, which leaves the length
    // of the beginning common to them all.
    std::size_t shared = paths[0].size();
    for (std::string_view path : paths) {
        const auto [differs, unused] =
            std::mismatch(paths[0].begin(), paths[0].begin() + static_cast<std::ptrdiff_t>(shared),
                          path.begin(), path.end());
        shared = static_cast<std::size_t>(differs - paths[0].begin());
    }
    // The folder that holds them all ends at the last separator of the shared beginning.
    const std::size_t base = shared == 0 ? none : paths[0].rfind('/', shared - 1);
    // The shared beginning may stop inside a name: /d/ab/f and /d/ac/f share /d/a, but the last
    // separator in it is at 2, so the relative parts are ab/f and ac/f.
    const std::size_t relativeStart = base == none ? 0 : base + 1;

    // How many paths end with each trailing part that takes in at least one folder.
    std::unordered_map<std::string_view, int> endings;
    endings.reserve(paths.size() * 4);
    // Visits the trailing parts from the shortest to the longest until visit returns true. For
    // b/x/f the separator at 3 gives start 2, which is x/f; then end is 1 and start 0, the whole
    // b/x/f, and the walk stops.
    const auto forEachEnding = [](std::string_view relative, const auto& visit) {
        for (std::size_t end = relative.rfind('/'); end != none;) {
            const std::size_t start = componentStart(relative, end);
            if (visit(start)) {
                return;
            }
            if (start == 0) {
                return;
            }
            end = start - 1;
        }
    };
    for (std::string_view path : paths) {
        const std::string_view relative = path.substr(std::min(relativeStart, path.size()));
        forEachEnding(relative, [&](std::size_t start) {
            ++endings[relative.substr(start)];
            return false;
        });
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view path = paths[i];
        const std::string_view relative = path.substr(std::min(relativeStart, path.size()));
        const std::size_t nameSeparator = relative.rfind('/');
        if (nameSeparator == none) {
            // Directly in the common folder: that folder's own name, or "/" for the root.
            if (base == none || base == 0) {
                hints[i] = path.substr(0, base == none ? 0 : 1);
            } else {
                // For /d/f beside /d/e/f, base is 2 and the folder's name starts at 1, which gives
                // d/ with its separator.
                const std::size_t start = componentStart(path, base);
                hints[i] = path.substr(start, base + 1 - start);
            }
            continue;
        }
        // Every ending may be shared with a path that lies one folder further down; then the
        // whole folder part below the common folder tells it apart.
        std::size_t chosen = 0;
        // The first ending that occurs once is also the shortest, so the walk stops there. With
        // x/f and a/x/f the ending x/f occurs twice: the first path keeps chosen at 0 and shows
        // x/, while the second shows a/x/.
        forEachEnding(relative, [&](std::size_t start) {
            if (endings[relative.substr(start)] == 1) {
                chosen = start;
                return true;
            }
            return false;
        });
        hints[i] = relative.substr(chosen, nameSeparator + 1 - chosen);
    }
    return hints;
}

QString displayPath(const std::filesystem::path& path) {
    return displayText(path);
}

QString displayFileName(const std::filesystem::path& path) {
    return displayPath(path.filename());
}

QString displayPath(const FileLocation& location) {
    return displayText(location.native());
}

QString displayFileName(const FileLocation& location) {
    return displayText(location.fileName());
}

QString FileQueueModel::stateText(const FileJob::State& state) {
    switch (state.kind) {
        case FileJob::State::Kind::queued:
            return QStringLiteral("Queued");
        case FileJob::State::Kind::hashing:
            return QStringLiteral("Hashing ") + percentText(state.progress);
        case FileJob::State::Kind::complete:
            return QStringLiteral("Done");
        case FileJob::State::Kind::failed:
            return state.message;
    }
    return {};
}

// rowCount_ has to be set before recountNames and countDigestLines, which both loop up to it; the
// reset handler keeps to the same order.
FileQueueModel::FileQueueModel(FilesModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rowCount_(static_cast<int>(model.jobs().size())) {
    recountNames();
    countDigestLines();
    connect(&model_, &FilesModel::jobsReset, this, [this] {
        beginResetModel();
        rowCount_ = static_cast<int>(model_.jobs().size());
        recountNames();
        countDigestLines();
        endResetModel();
    });
    // The jobs must already be in model_ when the signal comes, because countNames reads their
    // paths. Names and digest lines are recorded before endInsertRows, after which views may read
    // the new rows.
    connect(&model_, &FilesModel::jobsAppended, this, [this](int first, int count) {
        if (count <= 0) {
            return;
        }
        beginInsertRows({}, first, first + count - 1);
        rowCount_ += count;
        rowDigestLines_.insert(rowDigestLines_.begin() + first, static_cast<std::size_t>(count), 0);
        const bool repeats = countNames(first, count);
        endInsertRows();
        // Rows shown before may now need their folder.
        if (repeats && first > 0) {
            Q_EMIT dataChanged(index(0), index(first - 1), {Qt::DisplayRole, folderHintRole});
        }
    });
    // Announced while the row is still there, so views read it in its old numbering.
    connect(&model_, &FilesModel::jobAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    // The name can no longer be read from model_, so the stored hash stands in for it. When one of
    // two rows with the same name goes, the count falls to 1, and wasRepeated, taken before that,
    // makes the views reread the other row without its folder.
    connect(&model_, &FilesModel::jobRemoved, this, [this](int row) {
        const std::uint32_t hash = rowNameHashes_[static_cast<std::size_t>(row)];
        rowNameHashes_.erase(rowNameHashes_.begin() + row);
        rowDigestLines_.erase(rowDigestLines_.begin() + row);
        int& rows = rowsPerNameHash_[hash];
        const bool wasRepeated = rows > 1;
        if (--rows == 0) {
            rowsPerNameHash_.remove(hash);
        }
        // Needed even when several rows remain, as their common folder may be a different one
        // without the removed path.
        groupChanged(hash);
        --rowCount_;
        endRemoveRows();
        if (wasRepeated && rowCount_ > 0) {
            Q_EMIT dataChanged(index(0), index(rowCount_ - 1), {Qt::DisplayRole, folderHintRole});
        }
    });
    connect(&model_, &FilesModel::jobChanged, this, [this](int row) { rowsChanged(row, row); });
    connect(&model_, &FilesModel::jobsChanged, this, &FileQueueModel::rowsChanged);
}

void FileQueueModel::rowsChanged(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rowCount_ - 1);
    if (first > last) {
        return;
    }
    Q_EMIT dataChanged(index(first), index(last));
    // A row's height follows its digest lines, which come and go with its result.
    bool heightChanged = false;
    for (int row = first; row <= last; ++row) {
        const std::uint8_t lines = digestLines(row);
        // Progress updates leave the number of lines alone and so do not announce a new height. A
        // result with three digests turns 0 into 3, and losing it turns 3 back into 0.
        if (rowDigestLines_[static_cast<std::size_t>(row)] != lines) {
            rowDigestLines_[static_cast<std::size_t>(row)] = lines;
            heightChanged = true;
        }
    }
    if (heightChanged) {
        Q_EMIT rowHeightChanged(index(first));
    }
}

std::uint8_t FileQueueModel::digestLines(int row) const {
    const FileResult* result = model_.resultOfRow(static_cast<std::size_t>(row));
    return result ? static_cast<std::uint8_t>(result->hashes.size()) : 0;
}

// The seed is fixed and the result cut to 32 bits: equal names get equal hashes, but different
// names can meet in one, which is why folderHint compares the names themselves.
std::uint32_t FileQueueModel::nameHash(const FileLocation& path) {
    const std::string_view name = path.fileName();
    return static_cast<std::uint32_t>(
        qHash(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())), 0));
}

// Tells whether one of the added rows met a hash already in use, be it by an older row or by an
// earlier one of the same batch: the names a, b, a count 1, 1, 2 and give true. rowNameHashes_
// must not hold these rows yet.
bool FileQueueModel::countNames(int first, int count) {
    bool repeats = false;
    // Room for a large append at once; doubling keeps many small appends linear.
    const qsizetype names = rowsPerNameHash_.size() + count;
    if (rowsPerNameHash_.capacity() < names) {
        rowsPerNameHash_.reserve(std::max(names, 2 * rowsPerNameHash_.size()));
    }
    const std::size_t rows = rowNameHashes_.size() + static_cast<std::size_t>(count);
    if (rowNameHashes_.capacity() < rows) {
        rowNameHashes_.reserve(std::max(rows, 2 * rowNameHashes_.size()));
    }
    std::vector<std::uint32_t> added;
    added.reserve(static_cast<std::size_t>(count));
    for (int row = first; row < first + count; ++row) {
        const std::uint32_t hash = nameHash(job(row).path);
        if (++rowsPerNameHash_[hash] > 1) {
            repeats = true;
            groupChanged(hash);
        }
        added.push_back(hash);
    }
    rowNameHashes_.insert(rowNameHashes_.begin() + first, added.begin(), added.end());
    return repeats;
}

void FileQueueModel::recountNames() {
    rowNameHashes_.clear();
    rowsPerNameHash_.clear();
    hintsByNameHash_.clear();
    rowNameHashes_.reserve(static_cast<std::size_t>(rowCount_));
    countNames(0, rowCount_);
}

void FileQueueModel::countDigestLines() {
    rowDigestLines_.resize(static_cast<std::size_t>(rowCount_));
    for (int row = 0; row < rowCount_; ++row) {
        rowDigestLines_[static_cast<std::size_t>(row)] = digestLines(row);
    }
}

void FileQueueModel::groupChanged(std::uint32_t hash) {
    hintsByNameHash_.remove(hash);
}

// Empty for a hash that occurs once. Otherwise the first request scans the rows and works out the
// hints of the whole group, and later requests read the cache until groupChanged drops it.
QString FileQueueModel::folderHint(int row) const {
    const std::uint32_t hash = rowNameHashes_[static_cast<std::size_t>(row)];
    if (rowsPerNameHash_.value(hash) < 2) {
        return {};
    }
    auto cached = hintsByNameHash_.find(hash);
    if (cached == hintsByNameHash_.end()) {
        std::vector<int> rows;
        for (std::size_t at = 0; at < rowNameHashes_.size(); ++at) {
            if (rowNameHashes_[at] == hash) {
                rows.push_back(static_cast<int>(at));
            }
        }
        // Keyed by job id and not by row, because removing a row renumbers those after it while
        // the hints of other groups stay cached.
        QHash<QUuid, QString> hints;
        // Names that only share the hash are told apart here; each name's rows get their own.
        std::vector<bool> done(rows.size(), false);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (done[i]) {
                continue;
            }
            const std::string_view name = job(rows[i]).path.fileName();
            std::vector<int> named;
            std::vector<std::string_view> paths;
            for (std::size_t k = i; k < rows.size(); ++k) {
                // named and paths grow together, so found[k] belongs to named[k]. If two different
                // names share a hash and occur once each, paths holds one entry and the hint comes
                // out empty.
                if (!done[k] && job(rows[k]).path.fileName() == name) {
                    done[k] = true;
                    named.push_back(rows[k]);
                    paths.push_back(job(rows[k]).path.native());
                }
            }
            const std::vector<std::string_view> found = distinguishingFolders(paths);
            for (std::size_t k = 0; k < named.size(); ++k) {
                hints.insert(job(named[k]).id, fromUtf8(found[k]));
            }
        }
        cached = hintsByNameHash_.insert(hash, std::move(hints));
    }
    return cached->value(job(row).id);
}

int FileQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

const FileJob& FileQueueModel::job(int row) const {
    return model_.jobs()[static_cast<std::size_t>(row)];
}

// Checks the row against both counts, which can differ until a signal has been handled: with
// rowCount_ still 5 and 4 jobs left, row 4 gives null instead of reading past the end.
const FileJob* FileQueueModel::jobAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= rowCount_ ||
        static_cast<std::size_t>(index.row()) >= model_.jobs().size()) {
        return nullptr;
    }
    return &job(index.row());
}

const FileResult* FileQueueModel::resultAt(const QModelIndex& index) const {
    return jobAt(index) ? model_.resultOfRow(static_cast<std::size_t>(index.row())) : nullptr;
}

QVariant FileQueueModel::data(const QModelIndex& index, int role) const {
    const FileJob* found = jobAt(index);
    if (!found) {
        return {};
    }
    const int row = index.row();
    const FileJob& entry = *found;
    switch (role) {
        case Qt::DisplayRole:
            return folderHint(row) + displayFileName(entry.path);
        case Qt::AccessibleTextRole:
            // The row is painted: its name and state, for assistive technology.
            return folderHint(row) + displayFileName(entry.path) + QStringLiteral(", ") +
                   stateText(entry.state);
        case Qt::AccessibleDescriptionRole:
        case Qt::ToolTipRole:
            return displayPath(entry.path);
        case folderHintRole:
            return folderHint(row);
        case jobIDRole:
            return entry.id;
        case pathRole:
            return displayPath(entry.path);
        case hasResultRole:
            return model_.resultOfRow(static_cast<std::size_t>(row)) != nullptr;
        default:
            return {};
    }
}

// The base class's role names are not merged in, so code that looks roles up by name finds just
// these five.
QHash<int, QByteArray> FileQueueModel::roleNames() const {
    return {{Qt::DisplayRole, "name"},
            {jobIDRole, "jobID"},
            {pathRole, "path"},
            {hasResultRole, "hasResult"},
            {folderHintRole, "folderHint"}};
}

}  // namespace orlinde
