#include "io/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Cancellation.h"
#include "io/FileHandle.h"
#include "io/SystemError.h"

namespace orlinde::FolderWalk {
namespace {

// One read of a folder's entries; larger than the C library's stream buffer so that a
// folder of a thousand names takes a call or two.
constexpr std::size_t entryBufferSize = 64 * 1024;

// What fstatat says when an entry is gone before it could be examined.
constexpr unsigned char vanishedEntry = 0xff;

struct Entry {
    std::size_t nameOffset = 0;  // into Level::names
    std::size_t nameLength = 0;
    unsigned char type = DT_UNKNOWN;
    std::uint64_t inode = 0;
};

// One folder on the current descent: its descriptor (the base of every lookup beneath it),
// its identity, and its entries in name order. Kept when the walk climbs back out so that a
// sibling at the same depth reuses the storage.
struct Level {
    FileHandle folder;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::size_t pathLength = 0;  // of the walk's path up to and including this folder's "/"
    std::string names;
    std::vector<Entry> entries;
    std::size_t next = 0;

    std::string_view name(const Entry& entry) const {
        return std::string_view(names).substr(entry.nameOffset, entry.nameLength);
    }
};

std::string systemText(int errorNumber) {
    return SystemError(errorNumber).what();
}

class Walker {
public:
    Walker(const FileVisitor& visitor, std::stop_token stopToken)
        : visitor_(visitor),
          stopToken_(std::move(stopToken)),
          buffer_(new std::uint64_t[entryBufferSize / sizeof(std::uint64_t)]) {}

    WalkSummary run(const std::filesystem::path& folder) {
        throwIfCancelled(stopToken_);
        // The top folder is the user's choice: a link to it is followed.
        FileHandle top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!top.isOpen()) {
            throwSystemError();
        }
        struct stat status {};
        if (::fstat(top.descriptor(), &status) != 0) {
            throwSystemError();
        }
        path_ = folder.native();
        if (path_.empty() || path_.back() != '/') {
            path_ += '/';
        }
        if (const int readError = enter(std::move(top), status); readError != 0) {
            throw SystemError(readError);
        }
        while (depth_ > 0 && !summary_.stoppedByVisitor) {
            Level& level = levels_[depth_ - 1];
            if (level.next == level.entries.size()) {
                leave();
                continue;
            }
            throwIfCancelled(stopToken_);
            const Entry& entry = level.entries[level.next++];
            path_.resize(level.pathLength);
            path_.append(level.name(entry));
            handle(level, entry);
        }
        throwIfCancelled(stopToken_);
        // Leave the summary consistent when the visitor stopped the walk deep down.
        while (depth_ > 0) {
            leave();
        }
        return std::move(summary_);
    }

private:
    void handle(Level& level, const Entry& entry) {
        unsigned char type = entry.type;
        std::uint64_t inode = entry.inode;
        if (type == DT_UNKNOWN) {
            type = examine(level, entry, inode);
        }
        switch (type) {
            case DT_REG:
                visit(level, entry, inode);
                break;
            case DT_DIR:
                descend(level, entry);
                break;
            case DT_LNK:
                ++summary_.symbolicLinks;
                break;
            case DT_FIFO:
            case DT_SOCK:
            case DT_CHR:
            case DT_BLK:
                ++summary_.specialFiles;
                break;
            default:
                // Gone before it could be examined, or could not be examined (reported).
                break;
        }
    }

    // For file systems that give no type in the entry, and for a folder that turned into
    // something else before it could be opened. Reports an entry that cannot be examined.
    unsigned char examine(const Level& level, const Entry& entry, std::uint64_t& inode) {
        const std::string name(level.name(entry));
        struct stat status {};
        if (::fstatat(level.folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                reportUnreadable(errno);
            }
            return vanishedEntry;
        }
        inode = status.st_ino;
        return static_cast<unsigned char>(IFTODT(status.st_mode));
    }

    void visit(const Level& level, const Entry& entry, std::uint64_t inode) {
        ++summary_.filesFound;
        if (!visitor_(WalkedFile{path_, level.device, inode, level.folder.descriptor(),
                                 level.name(entry)})) {
            summary_.stoppedByVisitor = true;
        }
    }

    void descend(Level& level, const Entry& entry) {
        const std::string name(level.name(entry));
        FileHandle folder(::openat(level.folder.descriptor(), name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen()) {
            const int openError = errno;
            if (openError == ELOOP || openError == ENOTDIR) {
                // Replaced since the folder was read: count what it is now, never follow it.
                std::uint64_t inode = entry.inode;
                const unsigned char type = examine(level, entry, inode);
                if (type != DT_DIR) {
                    Entry replaced = entry;
                    replaced.type = type;
                    replaced.inode = inode;
                    handle(level, replaced);
                    return;
                }
            }
            reportUnreadable(openError);
            return;
        }
        struct stat status {};
        if (::fstat(folder.descriptor(), &status) != 0) {
            reportUnreadable(errno);
            return;
        }
        // The entry's inode is that of the folder a mount hides; the open folder's is the
        // one that repeats when a bind mount leads back to an ancestor.
        const bool onThisDescent = std::any_of(
            levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(depth_),
            [&](const Level& ancestor) {
                return ancestor.device == status.st_dev && ancestor.inode == status.st_ino;
            });
        if (onThisDescent) {
            ++summary_.repeatedFolders;
            return;
        }
        path_ += '/';
        if (const int readError = enter(std::move(folder), status); readError != 0) {
            path_.pop_back();
            reportUnreadable(readError);
        }
    }

    // Reads and sorts a folder's entries as the next level; 0, or the error that stopped the
    // reading, in which case the level is not entered.
    int enter(FileHandle folder, const struct stat& status) {
        if (depth_ == levels_.size()) {
            levels_.emplace_back();
        }
        Level& level = levels_[depth_];
        level.folder = std::move(folder);
        level.device = status.st_dev;
        level.inode = status.st_ino;
        level.pathLength = path_.size();
        level.names.clear();
        level.entries.clear();
        level.next = 0;
        if (const int readError = readEntries(level); readError != 0) {
            level.folder.close();
            return readError;
        }
        std::sort(level.entries.begin(), level.entries.end(),
                  [&level](const Entry& left, const Entry& right) {
                      // string_view compares as unsigned bytes: the order of the names' bytes.
                      return level.name(left) < level.name(right);
                  });
        ++depth_;
        return 0;
    }

    void leave() {
        --depth_;
        levels_[depth_].folder.close();
    }

    int readEntries(Level& level) {
        auto* const bytes = reinterpret_cast<char*>(buffer_.get());
        while (true) {
            const ssize_t filled = ::getdents64(level.folder.descriptor(), bytes, entryBufferSize);
            if (filled < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (filled == 0) {
                return 0;
            }
            throwIfCancelled(stopToken_);
            for (std::size_t offset = 0; offset < static_cast<std::size_t>(filled);) {
                // Fields copied out: the kernel's records are packed at 8-byte boundaries,
                // but the buffer is still a char buffer to the compiler.
                ino64_t inode = 0;
                unsigned short recordLength = 0;
                unsigned char type = DT_UNKNOWN;
                const char* record = bytes + offset;
                std::memcpy(&inode, record + offsetof(struct dirent64, d_ino), sizeof inode);
                std::memcpy(&recordLength, record + offsetof(struct dirent64, d_reclen),
                            sizeof recordLength);
                std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
                const std::string_view name(record + offsetof(struct dirent64, d_name));
                offset += recordLength;
                if (name == "." || name == "..") {
                    continue;
                }
                level.entries.push_back(Entry{level.names.size(), name.size(), type, inode});
                level.names.append(name);
            }
        }
    }

    void reportUnreadable(int errorNumber) {
        summary_.unreadableFolders.push_back(
            UnreadableFolder{path_, errorNumber, systemText(errorNumber)});
    }

    const FileVisitor& visitor_;
    std::stop_token stopToken_;
    // Shared by all levels: a folder is read completely before anything beneath it.
    std::unique_ptr<std::uint64_t[]> buffer_;
    std::deque<Level> levels_;  // stable addresses while deeper levels are added
    std::size_t depth_ = 0;
    std::string path_;  // the entry being handled, or the folder being entered with its "/"
    WalkSummary summary_;
};

}  // namespace

WalkSummary walk(const std::filesystem::path& folder, const FileVisitor& visitor,
                 std::stop_token stopToken) {
    Walker walker(visitor, std::move(stopToken));
    return walker.run(folder);
}

}  // namespace orlinde::FolderWalk
