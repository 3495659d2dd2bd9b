#pragma once

#include <filesystem>

#include "io/FileHandle.h"

namespace orlinde {

// Whether the file system holding a file keeps its data in memory (tmpfs, ramfs): reading it
// never waits on a device, and readers side by side make no device seek. False when the system
// cannot say.
bool isOnMemoryFileSystem(const std::filesystem::path& location) noexcept;
bool isOnMemoryFileSystem(const FileHandle& handle) noexcept;

}  // namespace orlinde
