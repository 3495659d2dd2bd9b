#pragma once

#include <filesystem>
#include <optional>

// Paths that name what the program already holds open (/dev/stdout, /dev/fd/N, a process
// substitution's /dev/fd/63), and the symbolic links that lead to them.
namespace orlinde {

// As many links as the kernel follows in one lookup.
inline constexpr int maximumLinkHops = 40;

// The descriptor of this process that the path names: an entry of its own descriptor folder
// (/proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N, /dev/fd/N), or a symbolic link
// that leads to one (/dev/stdin, /dev/stdout). Judged by where the path leads, not by whether
// the descriptor is open.
std::optional<int> ownDescriptorNamedBy(const std::filesystem::path& path);

// Whether the path itself is a symbolic link (not followed).
bool isSymbolicLink(const std::filesystem::path& path) noexcept;

// Where a symbolic link points, taken relative to the link's folder when it is relative;
// nothing when the path is no link or cannot be read.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path);

}  // namespace orlinde
