#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Every regular file beneath a folder, for hashing a folder and for finding the files a
// checksum list does not name. Knows nothing of queues: the caller's visitor says when to stop.
namespace orlinde::FolderWalk {

// A file the walk found: its path (the walked folder's path as given, then the names as the
// folder holds them, byte for byte) and its identity.
struct WalkedFile {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The open folder that holds the file and the file's name in it, valid only during the
    // visitor's call: a visitor that opens the file relative to its folder looks up one name
    // instead of the whole path.
    int folderDescriptor = -1;
    std::string_view name;
};

// A subfolder that could not be opened or read (or an entry whose kind could not be found
// out); the walk went on without it.
struct UnreadableFolder {
    std::filesystem::path path;
    int errorNumber = 0;
    std::string message;  // the system's text for errorNumber
};

struct WalkSummary {
    std::int64_t filesFound = 0;       // files handed to the visitor
    std::int64_t symbolicLinks = 0;    // met inside the walk and skipped
    std::int64_t specialFiles = 0;     // FIFOs, sockets, devices: skipped
    std::int64_t repeatedFolders = 0;  // a folder met again on one descent (a bind mount)
    std::vector<UnreadableFolder> unreadableFolders;
    // The visitor returned false and the walk ended there (whether or not anything was left).
    bool stoppedByVisitor = false;
};

// Called for each regular file, in walk order; returns false to end the walk at once.
using FileVisitor = std::function<bool(const WalkedFile& file)>;

// Walks depth first, each folder's entries in byte order of their names. The top folder is
// followed when it is a symbolic link; links beneath it are skipped and counted, never
// followed. A top folder that cannot be opened or is not a folder throws SystemError;
// everything beneath it is reported in the summary. Tests the stop token before each entry
// (so also after each visitor call) and after each read of a folder's names, then throws
// CancellationError. Holds one open descriptor and one folder's names per level of depth.
WalkSummary walk(const std::filesystem::path& folder, const FileVisitor& visitor,
                 std::stop_token stopToken = {});

}  // namespace orlinde::FolderWalk
