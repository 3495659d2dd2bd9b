#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "io/FolderWalk.h"

// The one line a screen shows about what folder walks left out: the Files mode's folder scan
// and the Manifest mode's search for unlisted files word it alike.
namespace orlinde {

// What one or more walks skipped or could not read, in walk order.
struct WalkSkips {
    std::int64_t symbolicLinks = 0;
    std::int64_t specialFiles = 0;
    std::int64_t repeatedFolders = 0;
    std::vector<FolderWalk::UnreadableFolder> unreadableFolders;

    // Takes the summary's unreadable folders.
    void add(FolderWalk::WalkSummary& summary);
};

// "Skipped 3 symbolic links and 1 special file. Couldn't read 1 folder: /x/y (Permission
// denied)", each folder as its path is given; nothing when nothing was skipped.
std::optional<QString> walkNoticeText(const WalkSkips& skips);

}  // namespace orlinde
