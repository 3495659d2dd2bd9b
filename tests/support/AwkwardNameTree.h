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
// File names that are not UTF-8, as lists written on systems with other encodings name files,
// each with the text a report writes and a screen shows for it: U+FFFD for each byte that
// begins no well-formed sequence. A Latin-1 name comes with its UTF-8 twin, another file.
struct NameNotUTF8 {
    std::string bytes;
    std::string shown;  // UTF-8
};
const std::vector<NameNotUTF8>& namesNotUTF8();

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
