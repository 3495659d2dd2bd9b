#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orlinde {

// The components of a path, without empty ones (repeated or trailing "/").
std::vector<std::string> pathComponents(std::string_view path);

// The path with "." and empty components removed and ".." applied lexically, without a
// trailing "/"; no file-system access. ".." at the top of an absolute path stays at "/".
std::filesystem::path standardized(const std::filesystem::path& location);

}  // namespace orlinde
