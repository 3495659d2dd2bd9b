/*
 * Answers questions about a format from its row in listFormats, found by key, by command-line name
 * or by a typed file name's extension. A key without a row throws, while the two lookups by text
 * report no match as a null pointer or nullopt.
 */
#include "export/ListFormats.h"

#include <algorithm>
#include <stdexcept>

#include "export/ListExport.h"

namespace orlinde::ListExport {

const ListFormat& listFormat(Format format) {
    for (const ListFormat& row : listFormats) {
        if (row.key == format) {
            return row;
        }
    }
    throw std::invalid_argument("a format without a row");
}

const ListFormat* listFormatNamed(std::string_view cliName) {
    for (const ListFormat& row : listFormats) {
        if (row.cliName == cliName) {
            return &row;
        }
    }
    return nullptr;
}

std::string lowercaseExtension(const std::filesystem::path& fileName) {
    std::string extension = fileName.extension().native();
    // A name like "list." has the extension ".", which counts as none.
    if (extension.size() < 2) {
        return {};
    }
    extension.erase(0, 1);
    // Changes A to Z alone, so the locale plays no part and UTF-8 bytes stay intact.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    return extension;
}

std::string_view rawValue(Format format) {
    return listFormat(format).label;
}

std::string_view fileExtension(Format format) {
    return listFormat(format).extension;
}

bool isCheckable(Format format) {
    return listFormat(format).isCheckable();
}

bool fitsGNUList(HashAlgorithm algorithm) {
    return !algorithm.gnuListFileName().empty();
}

std::string suggestedFileName(Format format, std::optional<HashAlgorithm> algorithm) {
    const ListFormat& row = listFormat(format);
    // Without an algorithm that has a GNU file name, a GNU list falls through to its plainName,
    // "CHECKSUMS".
    if (row.namedByAlgorithm && algorithm && fitsGNUList(*algorithm)) {
        return std::string(algorithm->gnuListFileName());
    }
    if (row.extension.empty()) {
        return std::string(row.plainName);
    }
    return "checksums." + std::string(row.extension);
}

std::optional<Format> formatForFileName(const std::filesystem::path& fileName) {
    const std::string extension = lowercaseExtension(fileName);
    for (const ListFormat& row : listFormats) {
        // The GNU and BSD rows have an empty extension; without the first test, a name lacking one
        // would match GNU.
        if (!row.extension.empty() && extension == row.extension) {
            return row.key;
        }
    }
    return std::nullopt;
}

}  // namespace orlinde::ListExport
