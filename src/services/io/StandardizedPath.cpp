/*
 * Cleans up path text by splitting it at "/" and rebuilding it from a stack of names, without
 * looking at the disk, so ".." cancels the name before it even where that name is a symbolic link.
 */
#include "io/StandardizedPath.h"

namespace orlinde {

std::vector<std::string> pathComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::filesystem::path standardized(const std::filesystem::path& location) {
    const std::string& text = location.native();
    const bool absolute = text.starts_with('/');
    std::vector<std::string> stack;
    for (std::string& part : pathComponents(text)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." that was kept must not be cancelled by the next one, so "../.." stays whole.
            // "a/../../b" becomes "../b", while "/../b" becomes "/b", as an absolute path drops
            // what would climb above "/".
            if (!stack.empty() && stack.back() != "..") {
                stack.pop_back();
            } else if (!absolute) {
                stack.push_back(std::move(part));
            }
            continue;
        }
        stack.push_back(std::move(part));
    }
    if (stack.empty()) {
        return std::filesystem::path(absolute ? "/" : ".");
    }
    std::string result;
    for (const std::string& part : stack) {
        if (absolute || !result.empty()) {
            result.push_back('/');
        }
        result.append(part);
    }
    return std::filesystem::path(std::move(result));
}

}  // namespace orlinde
