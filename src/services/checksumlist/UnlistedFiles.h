#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "checksumlist/ChecksumList.h"
#include "io/FolderWalk.h"

// The files beneath a root that a checksum list does not name: what a list forgot, or what
// was added to the tree after it was written.
namespace orlinde::ChecksumListService {

struct UnlistedFiles {
    // Relative to the root, the names' own bytes, in the walk's order: depth first, each
    // folder's names in byte order.
    std::vector<std::string> paths;
    FolderWalk::WalkSummary walk;  // what the walk skipped or could not read
    std::filesystem::path walked;  // the root's canonical path, where the walk's paths begin
};

// Every regular file beneath the root that no entry names, other than the list itself (the
// file at listLocation, by identity). An entry names a file when its path, standardised as
// verification does (appended to the root, ".", "//" and ".." taken lexically), is the
// file's path below the root byte for byte, or,
// where no file has that path, its backslashes read as folder separators are. Links beneath
// the root are not followed, as the walk does not follow them. With absolutePathsInsideRoot,
// an absolute path names the file below the root that verification takes it for. Throws
// ListedPathError(invalidRoot) when the root is not an accessible folder,
// ListedPathError(rootChangedDuringVerification) when it went away or was replaced during
// the walk, and CancellationError.
UnlistedFiles findUnlistedFiles(const std::vector<ChecksumListEntry>& entries,
                                const std::filesystem::path& root,
                                const std::filesystem::path& listLocation,
                                std::stop_token stopToken = {},
                                bool absolutePathsInsideRoot = false);

// The same for the listed paths a source hands to `visit` one at a time, in any order: a list
// held packed is not unpacked whole.
using ListedPaths = std::function<void(const std::function<void(std::string_view path)>& visit)>;
UnlistedFiles findUnlistedFilesOf(const ListedPaths& listedPaths, const std::filesystem::path& root,
                                  const std::filesystem::path& listLocation,
                                  std::stop_token stopToken = {},
                                  bool absolutePathsInsideRoot = false);

}  // namespace orlinde::ChecksumListService
