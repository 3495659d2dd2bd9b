#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TemporaryDirectory.h"

namespace orlinde::test {

// A fresh temporary folder holding one tree of file names that lists and checkers find hard:
// spaces (also leading and trailing), a backslash, a line feed, a carriage return, bytes that
// are not UTF-8, names that are hexadecimal words, one name in both NFC and NFD spellings side
// by side, and a file twelve folders deep. Each file holds a few bytes of its own. Removed with
// everything in it.
class AwkwardNameTree {
public:
    struct File {
        std::string relativePath;  // "/"-separated beneath root(), bytes as on disk
        std::string content;
    };

    AwkwardNameTree();

    const std::filesystem::path& root() const { return folder_.path(); }
    // Every file of the tree, in byte order of relativePath.
    const std::vector<File>& files() const { return files_; }

private:
    TemporaryDirectory folder_;
    std::vector<File> files_;
};

}  // namespace orlinde::test
