#include "AwkwardNameTree.h"

#include <algorithm>

namespace orlinde::test {
namespace {

std::vector<std::string> awkwardPaths() {
    return {
        "plain.txt",
        "with spaces.txt",
        "  leading spaces",
        "trailing spaces  ",
        "back\\slash",
        "line\nfeed",
        "carriage\rreturn",
        "both\\and\nbreak",
        "paren (x) = y",
        "caf\xe9 latin-1",         // not UTF-8
        "deadbeef",                // a CRC-32 by its looks
        std::string(64, 'a'),      // a SHA-256 or BLAKE3 digest by its looks
        "r\xc3\xa9sum\xc3\xa9",    // NFC
        "re\xcc\x81sume\xcc\x81",  // NFD: the same name, another file on Linux
        "folder with space/inner file",
        "deep/1/2/3/4/5/6/7/8/9/10/11/bottom.txt",
    };
}

}  // namespace

const std::vector<NameNotUTF8>& namesNotUTF8() {
    static const std::vector<NameNotUTF8> names = {
        {"caf\xe9.txt", "caf\uFFFD.txt"},          // Latin-1
        {"caf\xc3\xa9.txt", "caf\u00e9.txt"},      // its UTF-8 twin
        {"\xff\xfe", "\uFFFD\uFFFD"},              // never in UTF-8
        {"euro \xe2\x82", "euro \uFFFD\uFFFD"},    // a sequence cut short
        {"ok\x80", "ok\uFFFD"},                    // a continuation byte alone
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},    // a surrogate's encoded form
        {"line\nfeed \xe9", "line\nfeed \uFFFD"},  // written escaped in a list
    };
    return names;
}

AwkwardNameTree::AwkwardNameTree() {
    std::vector<std::string> paths = awkwardPaths();
    std::sort(paths.begin(), paths.end());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        File file{paths[i], "file " + std::to_string(i) + " of the awkward tree\n"};
        const std::filesystem::path location = folder_ / file.relativePath;
        std::filesystem::create_directories(location.parent_path());
        writeFile(location, file.content);
        files_.push_back(std::move(file));
    }
}

}  // namespace orlinde::test
